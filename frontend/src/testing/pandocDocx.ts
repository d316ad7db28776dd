// Word files written by pandoc (a test dependency of the project), as another writer than the
// docx library makes them: its own paragraph styles ("Block Text" for quotes), relative links
// as hyperlinks, and a bookmark around every heading.
import { execFileSync } from 'node:child_process'

export function pandocDocx(markdown: string): Uint8Array {
  return new Uint8Array(execFileSync('pandoc', ['-f', 'markdown', '-t', 'docx', '-o', '-'], { input: markdown }))
}

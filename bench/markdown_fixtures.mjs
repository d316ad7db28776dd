// Documents with raw HTML left open, shared by the node and the window render benchmarks: `n`
// paragraphs inside a <div>, a document that starts with a <p> left open and holds a diagram,
// and the README of the diagram package (raw HTML headers, a dozen diagrams). Each fixture is
// [name, document, the same document without its open element].
import { readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

const frontend = join(dirname(fileURLToPath(import.meta.url)), '..', 'frontend')

const prose = (n) => Array.from({ length: n }, (_, i) => `Paragraph ${i} with **bold** text and a [link](https://example.com/${i}).`).join('\n\n')

function pDocument(open) {
  const head = open ? '<p align="center"><img src="logo.png" height="80">' : '<p align="center"><img src="logo.png" height="80"></p>'
  const half = prose(250)
  return `${head}\n\n# Title\n\n${half}\n\n\`\`\`mermaid\ngraph LR\n  A --> B\n\`\`\`\n\n${half}\n`
}

export function openHtmlFixtures(paragraphCounts) {
  const readme = readFileSync(join(frontend, 'node_modules', 'mermaid', 'README.md'), 'utf8')
  return [
    ...paragraphCounts.map((n) => [`${n} paragraphs inside <div>`, `<div>\n\n${prose(n)}\n\n</div>\n`, `${prose(n)}\n`]),
    [`${Math.round(pDocument(true).length / 1000)} KB, <p> left open and a diagram`, pDocument(true), pDocument(false)],
    // The README without its raw HTML: each line of it dropped.
    ['diagram package README', readme, readme.split('\n').filter((l) => !/^\s*<\/?[a-zA-Z]/.test(l)).join('\n')],
  ]
}

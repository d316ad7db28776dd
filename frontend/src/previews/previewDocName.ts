// Names of the live preview documents the HTML frame writes: "p-" + the file's name without
// ".html"/".htm", reduced to the characters the host accepts, then "-" + the build counter.
export function previewDocName(path: string, build: number): string {
  const last = path.split(/[\\/]/).pop() ?? ''
  const stem = last
    .replace(/\.html?$/i, '')
    .replace(/[^A-Za-z0-9._-]/g, '')
    .slice(0, 40)
  return `p-${stem || 'doc'}-${build}`
}

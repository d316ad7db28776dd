// Formula text corrections applied before KaTeX renders it.

// Private-use characters (left by some converters and input methods) become spaces; an array
// whose column format is "1", a common slip for "l", gets two left-aligned columns; a
// \tag holding exactly \frac or \cfrac shows the command name literally instead of failing.
export function katexPrepass(tex: string): string {
  return tex
    .replace(/[\ue000-\uf8ff]/g, ' ')
    .replaceAll('\\begin{array}{1}', '\\begin{array}{ll}')
    .replace(/\\tag\{\\(c?frac)\}/g, '\\tag{\\text{\\textbackslash $1}}')
}

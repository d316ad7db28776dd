// Reading CSS text: its characters outside quoted strings, and its lists split at the top level.

// Walks the characters of `text` that stand outside quoted strings (inside one, a backslash
// escapes the next character); stops at, and returns, the first index `visit` answers true for.
// -1 when it never does.
export function scanUnquoted(text: string, visit: (c: string, i: number) => boolean | void): number {
  let quote = ''
  for (let i = 0; i < text.length; i++) {
    const c = text[i]
    if (quote) {
      if (c === '\\') i++
      else if (c === quote) quote = ''
    } else if (c === '"' || c === "'") quote = c
    else if (visit(c, i)) return i
  }
  return -1
}

// Splits `text` at top-level occurrences of `sep` (not inside brackets, parentheses or strings).
export function splitTopLevel(text: string, sep: string): string[] {
  const parts: string[] = []
  let depth = 0
  let start = 0
  scanUnquoted(text, (c, i) => {
    if (c === '(' || c === '[') depth++
    else if (c === ')' || c === ']') depth--
    else if (c === sep && depth === 0) {
      parts.push(text.slice(start, i))
      start = i + 1
    }
  })
  parts.push(text.slice(start))
  return parts
}

// The light palette of highlighted code, as the window's light theme draws it (its --hl-* set):
// exported pages and Word files show code on paper in these colours whatever the window's theme.

interface TokenGroup {
  // The theme variable the window colours these tokens with.
  variable: string
  color: string
  // highlight.js classes, a scoped one written with a dot ("title.function_").
  classes: string[]
  bold?: boolean
}

export const CODE_TOKENS: TokenGroup[] = [
  {
    variable: '--hl-keyword',
    color: 'D73A49',
    classes: ['keyword', 'selector-tag', 'type', 'doctag', 'template-tag', 'template-variable', 'variable.language_'],
  },
  { variable: '--hl-title', color: '6F42C1', classes: ['title', 'title.class_', 'title.function_', 'title.class_.inherited__'] },
  {
    variable: '--hl-constant',
    color: '005CC5',
    classes: ['attr', 'attribute', 'literal', 'meta', 'number', 'operator', 'selector-attr', 'selector-class', 'selector-id'],
  },
  { variable: '--hl-string', color: '032F62', classes: ['string', 'regexp'] },
  { variable: '--hl-variable', color: 'E36209', classes: ['built_in', 'symbol', 'variable'] },
  { variable: '--hl-comment', color: '6A737D', classes: ['comment', 'code', 'formula'] },
  { variable: '--hl-tag', color: '22863A', classes: ['name', 'quote', 'selector-pseudo', 'tag'] },
  { variable: '--hl-subst', color: '24292E', classes: ['subst'] },
  { variable: '--hl-section', color: '005CC5', classes: ['section'], bold: true },
  { variable: '--hl-bullet', color: '735C0F', classes: ['bullet'] },
  { variable: '--hl-add', color: '22863A', classes: ['addition'] },
  { variable: '--hl-del', color: 'B31D28', classes: ['deletion'] },
]

// Plain code text on paper.
export const CODE_TEXT = '24292F'
export const CODE_GROUND = 'F6F8FA'

const selectorOf = (cls: string) => cls.split('.').map((part, i) => (i === 0 ? `.hljs-${part}` : `.${part}`)).join('')

// The token colours as style rules, for a page that has none of the window's sheets.
export function codePaletteRules(): string {
  return CODE_TOKENS.map(
    (g) => `${g.classes.map(selectorOf).join(', ')} { color: #${g.color};${g.bold ? ' font-weight: bold;' : ''} }`,
  ).join('\n')
}

// The theme's variables set to the light palette, for a page that carries the window's sheets.
export function codePaletteVariables(): string {
  return CODE_TOKENS.map((g) => `${g.variable}: #${g.color};`).join(' ')
}

// The colour of a highlighted token element, or `inherited` when it names none: a scoped class
// ("hljs-title function_") is looked up with its scope first.
export function tokenColor(el: Element, inherited: string): string {
  const main = [...el.classList].find((c) => c.startsWith('hljs-'))
  if (!main) return inherited
  const name = main.slice(5)
  const scopes = [...el.classList].filter((c) => c.endsWith('_'))
  const keys = [...scopes.map((s) => `${name}.${s}`), name]
  for (const key of keys) for (const g of CODE_TOKENS) if (g.classes.includes(key)) return g.color
  return inherited
}

// The text of highlighted code as runs of one colour each, in order.
export function colouredTokens(root: Node, base: string = CODE_TEXT): Array<{ text: string; color: string }> {
  const tokens: Array<{ text: string; color: string }> = []
  const visit = (node: Node, color: string) => {
    if (node.nodeType === Node.TEXT_NODE) {
      const text = node.nodeValue ?? ''
      if (!text) return
      const last = tokens.at(-1)
      if (last && last.color === color) last.text += text
      else tokens.push({ text, color })
    } else if (node.nodeType === Node.ELEMENT_NODE) {
      const next = tokenColor(node as Element, color)
      node.childNodes.forEach((child) => visit(child, next))
    }
  }
  root.childNodes.forEach((child) => visit(child, base))
  return tokens
}

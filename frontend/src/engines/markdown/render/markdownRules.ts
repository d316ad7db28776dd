// The page's own markdown-it rules: raw HTML allowed and sanitised where it occurs, 1-based
// source lines on every block, pictures resolved against the document's folder, only real web
// addresses turned into links, and long documents rendered piece by piece.
import type MarkdownIt from 'markdown-it'
import { type HtmlTag, tagsOf } from './htmlNesting'
import { useInlineMathRule } from './inlineMath'
import { createSegmentedRenderer, registerSegmentedRenderer, type SegmentedRendererOptions } from './segmentedRender'

export interface TovrinRuleOptions {
  sanitize: (html: string) => string
  sanitizeEach?: (htmls: readonly string[]) => string[]
  resolveImageSrc: (src: string) => string
  // The editor or preview this markdown-it belongs to.
  editorId?: string
  // What a diagram's rendering depends on besides its text (the diagram theme).
  diagramKey?: () => string
  // Whether formulas can be drawn yet.
  formulasReady?: () => boolean
  // Sizes and time budgets of the piecewise rendering of long documents.
  pieces?: Pick<SegmentedRendererOptions, 'wholeBelow' | 'allAtOnceBelow' | 'minPieceChars' | 'budgetMs' | 'sliceMs' | 'firstScreenLines'>
}

// Set on the render environment: true when the document holds raw HTML.
export const RAW_HTML_FLAG = '__tvRawHtml'
// Set on the render environment: the start and end tags of the document's raw HTML, in order.
export const HTML_TAGS = '__tvHtmlTags'
// Given in the render environment: render the whole document now, however long it takes.
export const WHOLE_RENDER = '__tvWhole'

// The editor package numbers lines from 0 with a rule of its own that runs last; it is switched
// off so that the 1-based lines below stand.
const PACKAGE_LINE_RULE = 'init-line-number'

type Token = ReturnType<MarkdownIt['parse']>[number]

// A line break written as a bare tag (`<br>`, `<br/>`, `<br />`), as README tables break lines in
// their cells: markdown-it writes it out as it is, with nothing in it to make safe, so it does not
// count as raw HTML (a table full of them went through the sanitiser at each rendering).
const BARE_BREAK = /^<br\s*\/?>$/i
const isRawInline = (token: Token) => token.type === 'html_inline' && !BARE_BREAK.test(token.content)

// The raw HTML tags of each top-level token that holds raw HTML written in the document, found
// once per parse by the rule below.
const documentTags = new WeakMap<Token, HtmlTag[]>()

// The raw HTML tags of a token, null when it holds no raw HTML: as the rule below found them, or
// for a token it did not see (one a plugin made), scanned now.
function rawTagsOf(token: Token): HtmlTag[] | null {
  const known = documentTags.get(token)
  if (known) return known
  if (token.type === 'html_block') return tagsOf(token.content)
  if (token.type !== 'inline' || !token.children?.some(isRawInline)) return null
  return token.children.filter(isRawInline).flatMap((c) => tagsOf(c.content))
}

// The top-level blocks of a token stream, runs of blocks without raw HTML taken together:
// their token ranges and the tags of their raw HTML (null for blocks without any).
function blocksOf(tokens: Token[]): { from: number; to: number; tags: HtmlTag[] | null }[] {
  const out: { from: number; to: number; tags: HtmlTag[] | null }[] = []
  let depth = 0
  let from = 0
  let tags: HtmlTag[] | null = null
  tokens.forEach((token, k) => {
    const found = rawTagsOf(token)
    if (found) tags = [...(tags ?? []), ...found]
    depth += token.nesting
    if (depth !== 0 || token.nesting === 1) return
    const previous = out[out.length - 1]
    if (tags === null && previous && previous.tags === null) previous.to = k + 1
    else out.push({ from, to: k + 1, tags })
    from = k + 1
    tags = null
  })
  if (from < tokens.length) out.push({ from, to: tokens.length, tags })
  return out
}

export function tovrinMarkdownRules(md: MarkdownIt, options: TovrinRuleOptions): void {
  md.set({ html: true })
  useInlineMathRule(md)

  // Links without a scheme only when they start with "www.": file names such as notes.md stay
  // text although .md is a top-level domain.
  const match = md.linkify.match.bind(md.linkify)
  md.linkify.match = (text: string) => (match(text) ?? []).filter((m) => m.schema !== '' || /^www\./i.test(m.raw))

  // Every block element gets its first source line: opening tokens and the self-contained
  // blocks (code, formulas, diagrams). Pushed last, after the block rule and after the plugins'
  // own token rules, which write 0-based lines on diagrams.
  md.core.ruler.push('tv_data_line', (state) => {
    for (const token of state.tokens) {
      if (token.block && token.nesting >= 0 && token.map && token.tag) token.attrSet('data-line', String(token.map[0] + 1))
    }
    return true
  })

  // Directly after the inline rule, before plugins that add markup tokens of their own (task
  // list labels), so that only HTML written in the document counts.
  md.core.ruler.after('inline', 'tv_raw_html_flag', (state) => {
    let raw = false
    const tags: HtmlTag[] = []
    for (const t of state.tokens) {
      let found: HtmlTag[] | null = null
      if (t.type === 'html_block') {
        found = tagsOf(t.content)
      } else if (t.type === 'inline' && t.children) {
        for (const c of t.children) {
          if (isRawInline(c)) (found ??= []).push(...tagsOf(c.content))
        }
      }
      if (!found) continue
      raw = true
      tags.push(...found)
      documentTags.set(t, found)
    }
    state.env[RAW_HTML_FLAG] = raw
    state.env[HTML_TAGS] = tags
    return true
  })

  let packageRuleOff = false
  const renderer = createSegmentedRenderer({
    ...options.pieces,
    sanitize: options.sanitize,
    sanitizeEach: options.sanitizeEach,
    diagramKey: options.diagramKey,
    formulasReady: options.formulasReady,
    renderPiece(text, env) {
      if (!packageRuleOff) {
        md.core.ruler.disable(PACKAGE_LINE_RULE, true)
        packageRuleOff = true
      }
      env.srcLines = text.split('\n')
      const tokens = md.parse(text, env)
      const raw = !!env[RAW_HTML_FLAG]
      const tags = (env[HTML_TAGS] as HtmlTag[] | undefined) ?? []
      if (!raw) return { html: md.renderer.render(tokens, md.options, env), raw, tags }
      // Rendered block by block, so that only the blocks with raw HTML need sanitising.
      const parts = blocksOf(tokens).map((block) => ({
        html: md.renderer.render(tokens.slice(block.from, block.to), md.options, env),
        raw: block.tags !== null,
        tags: block.tags ?? [],
      }))
      return { html: parts.map((part) => part.html).join(''), raw, tags, parts }
    },
    parseReferences(definitions) {
      const env: { references?: Record<string, unknown> } = {}
      md.parse(definitions, env)
      return env.references
    },
  })
  md.render = (src: string, env: Record<string, unknown> = {}) => renderer.render(src, env, !!env[WHOLE_RENDER])
  if (options.editorId) registerSegmentedRenderer(options.editorId, renderer)

  const image = md.renderer.rules.image!
  md.renderer.rules.image = (tokens, idx, opts, env, self) => {
    const token = tokens[idx]
    const src = token.attrGet('src')
    if (src !== null) token.attrSet('src', options.resolveImageSrc(src))
    return image(tokens, idx, opts, env, self)
  }
}

// The page's own markdown-it rules: raw HTML allowed and sanitised where it occurs, 1-based
// source lines on every block, and pictures resolved against the document's folder.
import type MarkdownIt from 'markdown-it'

export interface TovrinRuleOptions {
  sanitize: (html: string) => string
  resolveImageSrc: (src: string) => string
}

// Set on the render environment: true when the document holds raw HTML.
export const RAW_HTML_FLAG = '__tvRawHtml'

// The editor package numbers lines from 0 with a rule of its own that runs last; it is switched
// off so that the 1-based lines below stand.
const PACKAGE_LINE_RULE = 'init-line-number'

export function tovrinMarkdownRules(md: MarkdownIt, options: TovrinRuleOptions): void {
  md.set({ html: true })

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
    state.env[RAW_HTML_FLAG] = state.tokens.some(
      (t) => t.type === 'html_block' || (t.type === 'inline' && !!t.children?.some((c) => c.type === 'html_inline')),
    )
    return true
  })

  const render = md.render.bind(md)
  let packageRuleOff = false
  md.render = (src: string, env: Record<string, unknown> = {}) => {
    if (!packageRuleOff) {
      md.core.ruler.disable(PACKAGE_LINE_RULE, true)
      packageRuleOff = true
    }
    const html = render(src, env)
    return env[RAW_HTML_FLAG] ? options.sanitize(html) : html
  }

  const image = md.renderer.rules.image!
  md.renderer.rules.image = (tokens, idx, opts, env, self) => {
    const token = tokens[idx]
    const src = token.attrGet('src')
    if (src !== null) token.attrSet('src', options.resolveImageSrc(src))
    return image(tokens, idx, opts, env, self)
  }
}

// The fair baseline of the Markdown render benchmarks: markdown-it with raw HTML on and the
// same highlighter and formulas as the page (markdown-it's own highlight hook, KaTeX through a
// minimal dollar rule), so that what the page's renderer costs beyond it is the page's own work.
// Shared by bench/markdown_render.mjs (node) and bench/app/markdown-render.bench.mjs (the window).
export function fairMarkdownIt(MarkdownIt, hljs, katex) {
  const fair = new MarkdownIt({
    html: true,
    highlight: (code, lang) => (hljs.getLanguage(lang) ? hljs.highlight(code, { language: lang, ignoreIllegals: true }).value : ''),
  })
  fair.inline.ruler.before('escape', 'bench_math', (state, silent) => {
    if (state.src[state.pos] !== '$' || state.src[state.pos + 1] === '$') return false
    const end = state.src.indexOf('$', state.pos + 1)
    if (end < 0) return false
    if (!silent) state.push('bench_math', '', 0).content = state.src.slice(state.pos + 1, end)
    state.pos = end + 1
    return true
  })
  fair.block.ruler.before('fence', 'bench_math_block', (state, start, _end, silent) => {
    const line = state.src.slice(state.bMarks[start] + state.tShift[start], state.eMarks[start])
    if (line !== '$$') return false
    let next = start + 1
    while (next < state.lineMax && state.src.slice(state.bMarks[next] + state.tShift[next], state.eMarks[next]) !== '$$') next++
    if (silent) return true
    state.push('bench_math_block', '', 0).content = state.getLines(start + 1, next, 0, false)
    state.line = next + 1
    return true
  })
  fair.renderer.rules.bench_math = (tokens, i) => katex.renderToString(tokens[i].content, { throwOnError: false })
  fair.renderer.rules.bench_math_block = (tokens, i) =>
    `<p>${katex.renderToString(tokens[i].content, { throwOnError: false, displayMode: true })}</p>`
  return fair
}

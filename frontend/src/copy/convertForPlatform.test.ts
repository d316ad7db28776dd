// @vitest-environment jsdom
import katex from 'katex'
import { describe, expect, it } from 'vitest'
import { convertForPlatform } from './convertForPlatform'
import { PLACEHOLDER_STYLE, TARGET_STYLES, WECHAT_ROOT_STYLE } from './platformStyles'

const Z = TARGET_STYLES.zhihu.tags
const W = TARGET_STYLES.wechat.tags
const wechatRoot = (inner: string) => `<section style="${WECHAT_ROOT_STYLE.replaceAll('"', '&quot;')}">${inner}</section>`

describe('convertForPlatform', () => {
  it('turns fragments into the target form, html and text', () => {
    const cases: { name: string; html: string; target: 'wechat' | 'zhihu'; want: string; text: string }[] = [
      {
        name: 'a lone local picture becomes the placeholder',
        html: '<p><img src="asset://localhost/n/a.png"></p>',
        target: 'zhihu',
        want: `<p style="${Z.p}"><span class="tv-img-placeholder" style="${PLACEHOLDER_STYLE}">〔图片〕</span></p>`,
        text: '〔图片〕',
      },
      {
        name: 'web and data pictures stay, with only their kept attributes',
        html: '<p><img src="https://example.test/a.png" alt="w" width="30" onerror="x()"><img src="data:image/png;base64,AA"></p>',
        target: 'zhihu',
        want: `<p style="${Z.p}"><img src="https://example.test/a.png" alt="w" style="${Z.img}"><img src="data:image/png;base64,AA" style="${Z.img}"></p>`,
        text: '[w]',
      },
      {
        name: 'an ordered list starting at 3 is split around the code block of its second item',
        html: '<ol start="3"><li>one</li><li>two<pre><code class="language-js">let a = 1\n</code></pre></li><li>three</li></ol>',
        target: 'zhihu',
        want:
          `<ol start="3" style="${Z.ol}"><li style="${Z.li}">one</li></ol>` +
          `<ol start="4" style="${Z.ol}"><li style="${Z.li}">two</li></ol>` +
          `<pre lang="javascript">let a = 1</pre>` +
          `<ol start="5" style="${Z.ol}"><li style="${Z.li}">three</li></ol>`,
        text: '- one\n\n- two\n\nlet a = 1\n\n- three',
      },
      {
        name: 'a thead row becomes th cells at the start of the tbody',
        html: '<table><thead><tr><td style="text-align: center; color: red">H</td></tr></thead><tbody><tr><td>v</td></tr></tbody></table>',
        target: 'zhihu',
        want:
          `<table data-draft-node="block" data-draft-type="table" data-size="normal" data-row-style="normal" style="${Z.table}"><tbody>` +
          `<tr><th style="${Z.th}text-align:center;">H</th></tr><tr><td style="${Z.td}">v</td></tr></tbody></table>`,
        text: 'H\nv',
      },
      {
        name: 'wechat: headings become paragraphs, code blocks sections of lines, lists flat paragraphs',
        html: '<h1>T</h1><pre><code>a\tb\n c</code></pre><ul><li>x <code>y</code><ol><li>deep</li></ol></li></ul>',
        target: 'wechat',
        want: wechatRoot(
          `<p style="${W.h1}">T</p>` +
            '<section class="tv-code" style="margin:0 0 16px;padding:14px 16px;background:#f6f8fa;border-radius:6px;overflow-x:auto;word-break:break-all;text-indent:0;">' +
            '<span style="font-family:&quot;SFMono-Regular&quot;,Consolas,&quot;Liberation Mono&quot;,Menlo,monospace;font-size:13px;line-height:1.6;color:#24292f;white-space:pre-wrap;">a&nbsp;&nbsp;b<br>&nbsp;c</span></section>' +
            `<p style="margin:6px 0;padding-left:24px;text-indent:-1.1em;font-size:16px;line-height:1.75;color:#3f3f3f;">• x <span style="${TARGET_STYLES.wechat.inlineCode.replaceAll('"', '&quot;')}">y</span></p>` +
            '<p style="margin:6px 0;padding-left:48px;text-indent:-1.1em;font-size:16px;line-height:1.75;color:#3f3f3f;">1. deep</p>',
        ),
        text: 'T\n\na  b\n c\n\n• x y\n\n1. deep',
      },
      {
        name: 'wechat: task items carry their box and no marker; blockquotes become sections',
        html: '<ul><li><input type="checkbox" checked>done</li><li><input type="checkbox"> open</li></ul><blockquote><p>q</p></blockquote>',
        target: 'wechat',
        want: wechatRoot(
          '<p style="margin:6px 0;padding-left:24px;text-indent:0;font-size:16px;line-height:1.75;color:#3f3f3f;">☑ done</p>' +
            '<p style="margin:6px 0;padding-left:24px;text-indent:0;font-size:16px;line-height:1.75;color:#3f3f3f;">☐ open</p>' +
            `<section style="${W.blockquote}"><p style="${TARGET_STYLES.wechat.pInBlockquote}">q</p></section>`,
        ),
        text: '☑ done\n\n☐ open\n\nq',
      },
    ]
    for (const c of cases) {
      const out = convertForPlatform(c.html, c.target)
      expect([c.name, out.html, out.text]).toEqual([c.name, c.want, c.text])
    }
  })

  it('counts dropped pictures, diagrams and formulas', () => {
    const html =
      '<img src="./a.png" alt="cat"><figure><img src="/b.png"></figure>' +
      '<div class="mermaid" data-content="graph TD; A-->B"><svg></svg><button class="mermaid-copy">c</button></div>' +
      '<div class="mermaid"><svg><g class="mermaid-node"></g></svg></div>'
    const out = convertForPlatform(html, 'zhihu')
    expect([out.droppedImages, out.chartSources, out.mathSources]).toEqual([2, 1, 0])
    expect(out.text).toBe('〔图片：cat〕〔图片〕\n\ngraph TD; A-->B\n\n〔图表〕')
  })

  it('writes display maths as $$…$$ for zhihu and as a centred code for wechat, inline as $…$ or code', () => {
    const html = `<p>${katex.renderToString('x^2', { displayMode: true })}</p><p>so ${katex.renderToString('a+b')} holds</p>`
    const zhihu = convertForPlatform(html, 'zhihu')
    expect(zhihu.html).toBe(`<p style="${Z.p}">$$x^2$$</p><p style="${Z.p}">so $a+b$ holds</p>`)
    expect(zhihu.mathSources).toBe(2)
    const wechat = convertForPlatform(html, 'wechat')
    const inline = TARGET_STYLES.wechat.inlineCode.replaceAll('"', '&quot;')
    expect(wechat.html).toBe(
      wechatRoot(
        `<p class="tv-math-block" style="margin:0 0 16px;text-align:center;"><span style="${inline}">x^2</span></p>` +
          `<p style="${W.p}">so <span style="${inline}">a+b</span> holds</p>`,
      ),
    )
    expect(wechat.text).toBe('x^2\n\nso a+b holds')
  })

  it('drops scripts, forms, tool buttons, comments and empty blocks, and unwraps the preview wrappers', () => {
    const html =
      '<div class="md-editor-preview"><article><!-- c --><script>x</script><form><input></form>' +
      '<p>  </p><div><span> </span></div><p class="x" data-line="3" id="a">kept <a href="https://e.test" target="_blank" onclick="y()">l</a></p>' +
      '<a class="footnote-backref" href="#f">↩</a></article></div>'
    const out = convertForPlatform(html, 'zhihu')
    expect(out.html).toBe(`<p style="${Z.p}">kept <a href="https://e.test" style="${Z.a}">l</a></p>`)
  })
})

// Build-time edits of the editor packages.
//
// The editor package's preview code (md-editor-v3): its preview composable
// renders with `{ srcLines: text.split('\n') }` as markdown-it's environment on every render: a
// split of the whole document (192,000 lines at 4 MB) before the page's renderer is even called,
// although only the package's diagram rules read the lines, and the page's renderer gives each
// piece its own. The patch hands the renderer an environment whose `srcLines` splits the same
// text the first time it is read, so a reader gets the very lines it got before.
//
// After a rendering, the same composable gives the drawn diagrams of its preview their hover tools
// (copy, zoom) in one pass, and a diagram the page draws later (held below the fold, or in a piece
// shown on scroll) would have none. The patch listens, on the editor's root, for the event such a
// diagram raises (`DIAGRAM_DRAWN_EVENT`) and gives it the pass's tools with the pass's options;
// their removal joins the pass's own, which the next pass and the unmounting run, so the next
// pass gives the diagram its tools once more without doubling them.
//
// The syntax parser of the editor (@codemirror/language) parses in idle time up to 100,000
// characters past the visible lines, and every transaction then parses again up to where that
// parse reached (up to 20 ms of each keystroke, in a document of 100 KB or more). Parsing 10,000
// characters ahead keeps a few screens ready for scrolling and leaves the keystroke the few
// lines around it.
//
// The rich-text editor (@wangeditor/editor) builds a document's HTML by asking, for every piece of
// text, whether its HTML so far is plain text: it parses that HTML into elements to count them (a
// parse per piece of text, nine tenths of each build: tens of milliseconds per keystroke at 10 KB,
// a second at 1 MB). The patch answers "plain" at once for HTML with no "<" but in "<br>" (text
// the editor escaped, whose "<" are all "&lt;", with its line breaks), which the parse could only
// have answered the same way, and leaves every other HTML to the parse.
//
// At every change the same editor's view update makes the whole document's virtual nodes again
// and compares them all with the last ones (tens of milliseconds per keystroke at 10 KB, a second
// at 1 MB), although an edit gives new document nodes only to the blocks it changed. The patch
// keeps, per top-level block node, the virtual node last made for it, and gives that block its kept
// one while the node is the same object at the same place and the editor's read-only state is the
// same: the comparison then passes it by. Only blocks whose virtual node is made from their own
// node alone are kept (paragraphs, headings and quotes holding text only); lists (numbered by
// their neighbours), code, tables, pictures and every other kind are made again at every change.
// The editor's HTML build keeps, per such block node, the HTML it built for it in the same way.
//
// Each edit must find its exact expression the expected number of times: when an upgrade of the
// package changes the code, the build stops and names what is missing and the version the edit was
// written for, instead of shipping without the edit. package.json pins each package to that
// version.
import type { Plugin } from 'vite'
import packageJson from '../package.json' with { type: 'json' }
import { DIAGRAM_DRAWN_EVENT } from '../src/lib/diagramDrawnEvent.ts'

// The file holding the preview composable, relative to the package folder.
export const PREVIEW_CHUNK = 'md-editor-v3/lib/es/chunks/index4.mjs'

// The first render and every re-render: `w.render(e.modelValue, { srcLines: e.modelValue.split(`\n`) })`.
const SOURCE_LINES_ENV = /\{\s*srcLines:\s*e\.modelValue\.split\(`\n`\)\s*\}/g
const SOURCE_LINES_USES = 2
const LAZY_ENV = '__tvLazySourceLinesEnv'

// Appended to the chunk (a function declaration, so hoisted above its uses).
const LAZY_ENV_CODE = `
function ${LAZY_ENV}(text) {
  const env = {};
  const keep = (lines) => Object.defineProperty(env, "srcLines", { value: lines, writable: true, enumerable: true, configurable: true });
  Object.defineProperty(env, "srcLines", {
    enumerable: true,
    configurable: true,
    get() {
      const lines = text.split("\\n");
      keep(lines);
      return lines;
    },
    set: keep,
  });
  return env;
}
`

export class EditorPackagePatchError extends Error {}

const pinned: Record<string, string> = packageJson.dependencies

// The package a file under node_modules belongs to ('@scope/name/…' or 'name/…').
export const packageOf = (file: string) => file.split('/').slice(0, file.startsWith('@') ? 2 : 1).join('/')

// The version of `pkg` the edits were written for: the one package.json pins.
export const writtenFor = (pkg: string) => pinned[pkg]

// Stops the build unless `found` is `expected`.
function expectUses(file: string, what: string, found: number, expected: number): void {
  if (found !== expected) {
    const pkg = packageOf(file)
    throw new EditorPackagePatchError(
      `${file}: expected ${what} ${expected} times, found it ${found} times. The edit was written for ${pkg} ` +
        `${writtenFor(pkg)}: update frontend/build/editorPackagePatch.ts to match the installed version.`,
    )
  }
}

// The diagram tools pass (`q`): the drawn diagrams under the root (`m`), given the copy tool (`ot`)
// and, when enabled, the zoom tool (`at`), whose removers it keeps in `B` and `D`.
const TOOLS_PASS =
  /const q = \(\) => \{\s*const H = m\.value\?\.querySelectorAll\(\s*`#\$\{i\} p\.\$\{h\}-mermaid:not\(\[data-closed=false\]\)`\s*\);\s*B\(\), B = ot\(H, \{\s*customIcon: s\.value\s*\}\), c\.mermaid\?\.enableZoom && \(D\(\), D = at\(H, \{\s*customIcon: s\.value\s*\}\)\);\s*\}/g
// The chunk's names for the lifecycle hooks the late tools use.
const HOOK_IMPORTS = /onMounted as L, [\s\S]*?onBeforeUnmount as le,/g
const LATE_TOOLS = '__tvToolsForLateDiagrams'

// Declared next to the pass: the tools of one diagram, and the hand-over of their removal.
const LATE_TOOLS_USE = `, __tvLateTools = ${LATE_TOOLS}(
    m,
    (el) => [ot([el], { customIcon: s.value }), ...(c.mermaid?.enableZoom ? [at([el], { customIcon: s.value })] : [])],
    (remove) => {
      const pass = B;
      B = () => {
        pass(), remove();
      };
    }
  )`

// Appended to the chunk (a function declaration, so hoisted above its use).
const LATE_TOOLS_CODE = `
function ${LATE_TOOLS}(root, toolsOf, joinRemoval) {
  const removers = [];
  const onDrawn = (event) => {
    if (removers.length === 0) joinRemoval(() => removers.splice(0).forEach((remove) => remove()));
    removers.push(...toolsOf(event.target));
  };
  L(() => root.value?.addEventListener(${JSON.stringify(DIAGRAM_DRAWN_EVENT)}, onDrawn));
  le(() => root.value?.removeEventListener(${JSON.stringify(DIAGRAM_DRAWN_EVENT)}, onDrawn));
}
`

// The chunk's code with the edits made; throws when an expression is not there as expected.
export function patchPreviewChunk(code: string): string {
  expectUses(PREVIEW_CHUNK, 'the render environment "{ srcLines: e.modelValue.split(`\\n`) }"', code.match(SOURCE_LINES_ENV)?.length ?? 0, SOURCE_LINES_USES)
  expectUses(PREVIEW_CHUNK, 'the diagram tools pass "const q = () => { ... ot(H, ...) ... at(H, ...) }"', code.match(TOOLS_PASS)?.length ?? 0, 1)
  expectUses(PREVIEW_CHUNK, 'the imports "onMounted as L" and "onBeforeUnmount as le"', code.match(HOOK_IMPORTS)?.length ?? 0, 1)
  return (
    code.replace(SOURCE_LINES_ENV, `${LAZY_ENV}(e.modelValue)`).replace(TOOLS_PASS, (pass) => pass + LATE_TOOLS_USE) +
    LAZY_ENV_CODE +
    LATE_TOOLS_CODE
  )
}

// The syntax parser's module, relative to the package folder.
export const LANGUAGE_MODULE = '@codemirror/language/dist/index.js'
const PARSE_AHEAD = '100000 /* Work.MaxParseAhead */'
// Its idle-time parse and that parse's check whether it is done.
const PARSE_AHEAD_USES = 2
export const PARSE_AHEAD_CHARS = 10_000

export function patchLanguageModule(code: string): string {
  expectUses(LANGUAGE_MODULE, `"${PARSE_AHEAD}"`, code.split(PARSE_AHEAD).length - 1, PARSE_AHEAD_USES)
  return code.replaceAll(PARSE_AHEAD, `${PARSE_AHEAD_CHARS} /* parse-ahead */`)
}

// The rich-text editor's module, relative to the package folder.
export const RICH_TEXT_MODULE = '@wangeditor/editor/dist/index.esm.js'
// The plain-text test: `function ZR(e){return 0===Mp("<div>"+e+"</div>").children().filter((function(e){return"BR"!==e.tagName})).length}`.
const PLAIN_TEXT_TEST =
  /function (\w+)\((\w+)\)\{return (0===[\w$.]+\("<div>"\+\2\+"<\/div>"\)\.children\(\)\.filter\(\(function\((\w+)\)\{return ?"BR"!==\4\.tagName\}\)\)\.length)\}/g

// The view update's virtual nodes of the top-level blocks:
// `s.children=l.map((function(e,n){var r=UT(e,n,t,t);return RT(r),r}))` (node, index, editor, the
// virtual node of a node, its normalisation).
const BLOCK_VNODES = /(\w+)\.children=(\w+)\.map\(\(function\((\w+),(\w+)\)\{var (\w+)=(\w+)\(\3,\4,(\w+),\7\);return (\w+)\(\5\),\5\}\)\)/g
const KEPT_VNODE = '__tvKeptBlockVnode'
const KEEP_VNODE = '__tvKeepBlockVnode'

// The HTML build: `t.getHtml=function(){var e=t.children;return(void 0===e?[]:e).map((function(e){return JB(e,t)})).join("")}`
// (editor, blocks, block, the HTML of a node).
const BLOCK_HTML = /(\w+)\.getHtml=function\(\)\{var (\w+)=\1\.children;return\(void 0===\2\?\[\]:\2\)\.map\(\(function\((\w+)\)\{return (\w+)\(\3,\1\)\}\)\)\.join\(""\)\}/g
const KEPT_HTML = '__tvKeptBlockHtml'
const KEEPS_BLOCK = '__tvKeepsBlock'

// Appended to the module (function declarations, so hoisted above their use).
const KEPT_BLOCKS_CODE = `
function ${KEEPS_BLOCK}(node) {
  const blocks = ["paragraph", "header1", "header2", "header3", "header4", "header5", "blockquote"];
  return blocks.includes(node.type) && node.children.every((child) => typeof child.text === "string");
}
function ${KEPT_VNODE}(node, index, editor) {
  const kept = ${KEPT_VNODE}.byNode?.get(node);
  return kept && kept.index === index && kept.editor === editor && kept.readOnly === !!editor.getConfig().readOnly ? kept.vnode : null;
}
function ${KEEP_VNODE}(node, index, editor, vnode) {
  if (!${KEEPS_BLOCK}(node)) return;
  ${KEPT_VNODE}.byNode ??= new WeakMap();
  ${KEPT_VNODE}.byNode.set(node, { index, editor, readOnly: !!editor.getConfig().readOnly, vnode });
}
function ${KEPT_HTML}(node, editor, toHtml) {
  if (!${KEEPS_BLOCK}(node)) return toHtml(node, editor);
  ${KEPT_HTML}.byNode ??= new WeakMap();
  let html = ${KEPT_HTML}.byNode.get(node);
  if (html === undefined) ${KEPT_HTML}.byNode.set(node, (html = toHtml(node, editor)));
  return html;
}
`

export function patchRichTextModule(code: string): string {
  expectUses(RICH_TEXT_MODULE, 'the plain-text test "return 0===…("<div>"+e+"</div>").children()…"', code.match(PLAIN_TEXT_TEST)?.length ?? 0, 1)
  expectUses(RICH_TEXT_MODULE, 'the view update\'s block nodes "s.children=l.map((function(e,n){var r=UT(e,n,t,t);return RT(r),r}))"', code.match(BLOCK_VNODES)?.length ?? 0, 1)
  expectUses(RICH_TEXT_MODULE, 'the HTML build "t.getHtml=function(){…map((function(e){return JB(e,t)})).join("")}"', code.match(BLOCK_HTML)?.length ?? 0, 1)
  return (
    code
      .replace(PLAIN_TEXT_TEST, (_, name, text, parse) => `function ${name}(${text}){return!/<(?!br>)/.test(${text})||${parse}}`)
      .replace(
        BLOCK_VNODES,
        (_, root, list, node, index, vnode, make, editor, normalise) =>
          `${root}.children=${list}.map((function(${node},${index}){var ${vnode}=${KEPT_VNODE}(${node},${index},${editor});if(${vnode})return ${vnode};` +
          `${vnode}=${make}(${node},${index},${editor},${editor});return ${normalise}(${vnode}),${KEEP_VNODE}(${node},${index},${editor},${vnode}),${vnode}}))`,
      )
      .replace(
        BLOCK_HTML,
        (_, editor, blocks, block, toHtml) =>
          `${editor}.getHtml=function(){var ${blocks}=${editor}.children;return(void 0===${blocks}?[]:${blocks}).map((function(${block}){return ${KEPT_HTML}(${block},${editor},${toHtml})})).join("")}`,
      ) + KEPT_BLOCKS_CODE
  )
}

export const PATCHES: { file: string; patch: (code: string) => string }[] = [
  { file: PREVIEW_CHUNK, patch: patchPreviewChunk },
  { file: LANGUAGE_MODULE, patch: patchLanguageModule },
  { file: RICH_TEXT_MODULE, patch: patchRichTextModule },
]

const patchFor = (id: string) => {
  const path = id.split('?')[0].replace(/\\/g, '/')
  return PATCHES.find((p) => path.endsWith(`/node_modules/${p.file}`))
}

// The Vite plugin: edits the files when they are loaded (build, dev server and Vitest alike).
export function editorPackagePatch(): Plugin {
  let checkBuild = false
  const patched = new Set<string>()
  return {
    name: 'tv-editor-package-patch',
    enforce: 'pre',
    configResolved(config) {
      checkBuild = config.command === 'build' && !config.build.watch
    },
    transform(code, id) {
      const entry = patchFor(id)
      if (!entry) return null
      try {
        const next = entry.patch(code)
        patched.add(entry.file)
        return { code: next, map: null }
      } catch (e) {
        if (e instanceof EditorPackagePatchError) this.error(e.message)
        throw e
      }
    },
    // A build that never loaded a file (moved or renamed in its package) would ship unpatched.
    buildEnd(error) {
      const missing = PATCHES.filter((p) => !patched.has(p.file)).map((p) => p.file)
      if (checkBuild && !error && missing.length)
        this.error(`${missing.join(', ')} not part of the build: the editor packages changed, update frontend/build/editorPackagePatch.ts.`)
    },
  }
}

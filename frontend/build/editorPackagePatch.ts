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
// keeps the virtual node last made for each top-level block, and gives a block its kept one while
// the node is the same object at the same place and the editor's read-only state is the same: the
// comparison then passes it by. Only blocks whose virtual node is made from their own node alone
// are kept (paragraphs, headings and quotes holding text only); lists (numbered by their
// neighbours), code, tables, pictures and every other kind are made again at every change. The
// editor's HTML build keeps the HTML it built for such blocks in the same way, and finds a moved
// block's by its node.
//
// Four more edits of the same module take the whole-document walks out of a keystroke at 1 MB:
// - After an edit of a text, the document model normalises every level above it, the document
//   itself included, whose normalisation asks a question of each of its blocks (thousands at
//   1 MB). A change of the characters of a text cannot make the document's list of blocks invalid
//   (the blocks stay the same kind of block, their count the same), so text edits leave the
//   document out; their block and text are normalised as before, and every edit that adds,
//   removes, splits, merges, moves or retypes a node still normalises the document.
// - Its element test asks whether every child of a value is a node before it asks whether the
//   value is the editor; asked of the editor (the HTML build asks it of each text's ancestors),
//   that walked the whole document. It asks in the other order now: the same answer.
// - Its immutable-state helper no longer freezes arrays, and it finishes an edited list without
//   asking of each frozen item whether it is a plain object (below).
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
const BLOCK_VNODES_OF = '__tvBlockVnodes'

// The HTML build: `t.getHtml=function(){var e=t.children;return(void 0===e?[]:e).map((function(e){return JB(e,t)})).join("")}`
// (editor, blocks, block, the HTML of a node).
const BLOCK_HTML = /(\w+)\.getHtml=function\(\)\{var (\w+)=\1\.children;return\(void 0===\2\?\[\]:\2\)\.map\(\(function\((\w+)\)\{return (\w+)\(\3,\1\)\}\)\)\.join\(""\)\}/g
const BLOCKS_HTML_OF = '__tvBlocksHtml'
const KEEPS_BLOCK = '__tvKeepsBlock'
const FROZEN = '__tvFrozenByHelper'

// Appended to the module (function declarations, so hoisted above their use). The view update and
// the HTML build each keep, per editor, the list of blocks they last went through and what they
// kept for each: a block that is the same node at the same place is given its kept part by a look
// at that place, with no lookup of its own (at 1 MB, three lookups for each of 9,000 blocks per
// key). A view update made in another read-only state keeps nothing of the last one. A block that
// moved gets its kept HTML from the kept HTML by node; its virtual node, whose place it tells, is
// made again.
const KEPT_BLOCKS_CODE = `
function ${KEEPS_BLOCK}(node) {
  const blocks = ["paragraph", "header1", "header2", "header3", "header4", "header5", "blockquote"];
  return blocks.includes(node.type) && node.children.every((child) => typeof child.text === "string");
}
function ${FROZEN}() {
  return (${FROZEN}.objects ??= new WeakSet());
}
function ${BLOCK_VNODES_OF}(blocks, editor, make) {
  const readOnly = !!editor.getConfig().readOnly;
  const lastOf = (${BLOCK_VNODES_OF}.byEditor ??= new WeakMap());
  const last = lastOf.get(editor);
  const same = last !== undefined && last.readOnly === readOnly;
  const vnodes = new Array(blocks.length);
  const kept = new Array(blocks.length);
  for (let index = 0; index < blocks.length; index++) {
    const node = blocks[index];
    const old = same && last.blocks[index] === node ? last.kept[index] : undefined;
    if (old !== undefined) {
      vnodes[index] = kept[index] = old;
      continue;
    }
    const vnode = make(node, index);
    vnodes[index] = vnode;
    if (${KEEPS_BLOCK}(node)) kept[index] = vnode;
  }
  lastOf.set(editor, { blocks, readOnly, kept });
  return vnodes;
}
function ${BLOCKS_HTML_OF}(blocks, editor, toHtml) {
  const lastOf = (${BLOCKS_HTML_OF}.byEditor ??= new WeakMap());
  const byNode = (${BLOCKS_HTML_OF}.byNode ??= new WeakMap());
  const last = lastOf.get(editor);
  const kept = new Array(blocks.length);
  const pieces = new Array(blocks.length);
  for (let index = 0; index < blocks.length; index++) {
    const node = blocks[index];
    let html = last !== undefined && last.blocks[index] === node ? last.kept[index] : undefined;
    if (html === undefined) html = byNode.get(node);
    if (html !== undefined) kept[index] = html;
    else {
      html = toHtml(node, editor);
      if (${KEEPS_BLOCK}(node)) byNode.set(node, (kept[index] = html));
    }
    pieces[index] = html;
  }
  lastOf.set(editor, { blocks, kept });
  return pieces.join("");
}
`

// The document model's dirty paths of an operation, which the normalisation after it visits:
// `case"insert_text":case"remove_text":case"set_node":var{path:t}=e;return Mf.levels(t);` (the
// operation, the path helpers); a text edit's levels but the first, the document.
const TEXT_DIRTY_PATHS = /case"insert_text":case"remove_text":case"set_node":var\{path:(\w+)\}=(\w+);return ([\w$]+)\.levels\(\1\);/g

// The document model's element test: `Df=e=>Ll(e)&&Nf.isNodeList(e.children)&&!Bf.isEditor(e)` (a
// plain object, a list of nodes as children, not the editor). Asked of the editor itself, it checks
// every node of the document before it finds the editor (the list is new after every edit).
const ELEMENT_TEST = /(\w+)=(\w+)=>(\w+)\(\2\)&&(\w+)\.isNodeList\(\2\.children\)&&!(\w+)\.isEditor\(\2\)/g

// The immutable-state helper the document model edits through: its frozen test
// `function Zl(e){return null==e||"object"!=typeof e||Object.isFrozen(e)}` and its freeze
// `(Hl(e)>1&&(e.set=e.add=e.clear=e.delete=Xl),Object.freeze(e),`. Every edit gives the document a
// new list of its blocks, which the helper freezes; in WebKit, freezing an array moves it into slow
// storage (12 ms for the 9,000 blocks of 1 MB, and every later read of it is 8 to 18 times slower:
// the view update, the HTML build and the next edit's copy all read it). The helper now notes what
// it freezes, and leaves arrays writable: noted, they count as frozen to its test, so it treats
// them as before (the document model changes its lists only through the helper's drafts). The test
// answers what was noted at once (a frozen object stays frozen), and asks the browser of the rest.
const FROZEN_TEST = /function (\w+)\((\w+)\)\{return null==\2\|\|"object"!=typeof \2\|\|Object\.isFrozen\(\2\)\}/g
const FREEZE = /\((\w+)\((\w+)\)>1&&\(\2\.set=\2\.add=\2\.clear=\2\.delete=(\w+)\),Object\.freeze\(\2\),/g

// The same helper's finishing of an edited list goes through every item of it (the document's
// 9,000 blocks after any text edit at 1 MB): `if(zl(o)&&!Zl(o)){if(!e.h.F&&e._<1)return;` asks
// whether an item is a plain object or array (its prototype, its constructor) before whether it
// is frozen, and an item that is not a draft and is frozen is passed by either way. It asks whether
// it is frozen first now (both tests only read): the same items are finished.
const FINISH_ITEM = /if\((\w+)\((\w+)\)&&!(\w+)\(\2\)\)\{if\(!(\w+)\.h\.F&&\4\._<1\)return;/g

export function patchRichTextModule(code: string): string {
  expectUses(RICH_TEXT_MODULE, 'the plain-text test "return 0===…("<div>"+e+"</div>").children()…"', code.match(PLAIN_TEXT_TEST)?.length ?? 0, 1)
  expectUses(RICH_TEXT_MODULE, 'the view update\'s block nodes "s.children=l.map((function(e,n){var r=UT(e,n,t,t);return RT(r),r}))"', code.match(BLOCK_VNODES)?.length ?? 0, 1)
  expectUses(RICH_TEXT_MODULE, 'the HTML build "t.getHtml=function(){…map((function(e){return JB(e,t)})).join("")}"', code.match(BLOCK_HTML)?.length ?? 0, 1)
  expectUses(RICH_TEXT_MODULE, 'the dirty paths of a text operation "case"insert_text":case"remove_text":case"set_node":…levels(t);"', code.match(TEXT_DIRTY_PATHS)?.length ?? 0, 1)
  expectUses(RICH_TEXT_MODULE, 'the element test "Df=e=>Ll(e)&&Nf.isNodeList(e.children)&&!Bf.isEditor(e)"', code.match(ELEMENT_TEST)?.length ?? 0, 1)
  expectUses(RICH_TEXT_MODULE, 'the frozen test "function Zl(e){return null==e||"object"!=typeof e||Object.isFrozen(e)}"', code.match(FROZEN_TEST)?.length ?? 0, 1)
  expectUses(RICH_TEXT_MODULE, 'the freeze "(Hl(e)>1&&(e.set=e.add=e.clear=e.delete=Xl),Object.freeze(e),"', code.match(FREEZE)?.length ?? 0, 1)
  expectUses(RICH_TEXT_MODULE, 'the finishing of an item "if(zl(o)&&!Zl(o)){if(!e.h.F&&e._<1)return;"', code.match(FINISH_ITEM)?.length ?? 0, 1)
  return (
    code
      .replace(FROZEN_TEST, (_, name, value) => `function ${name}(${value}){return null==${value}||"object"!=typeof ${value}||${FROZEN}().has(${value})||Object.isFrozen(${value})}`)
      .replace(FREEZE, (found, size, value, refuse) =>
        `(${size}(${value})>1&&(${value}.set=${value}.add=${value}.clear=${value}.delete=${refuse}),Array.isArray(${value})||Object.freeze(${value}),${FROZEN}().add(${value}),`,
      )
      .replace(FINISH_ITEM, (_, draftable, item, frozen, scope) => `if(!${frozen}(${item})&&${draftable}(${item})){if(!${scope}.h.F&&${scope}._<1)return;`)
      .replace(ELEMENT_TEST, (_, name, value, plain, nodes, editors) => `${name}=${value}=>${plain}(${value})&&!${editors}.isEditor(${value})&&${nodes}.isNodeList(${value}.children)`)
      .replace(
        TEXT_DIRTY_PATHS,
        (_, path, op, paths) =>
          `case"insert_text":case"remove_text":var{path:${path}}=${op};return ${paths}.levels(${path}).slice(1);case"set_node":var{path:${path}}=${op};return ${paths}.levels(${path});`,
      )
      .replace(PLAIN_TEXT_TEST, (_, name, text, parse) => `function ${name}(${text}){return!/<(?!br>)/.test(${text})||${parse}}`)
      .replace(
        BLOCK_VNODES,
        (_, root, list, node, index, vnode, make, editor, normalise) =>
          `${root}.children=${BLOCK_VNODES_OF}(${list},${editor},(function(${node},${index}){var ${vnode}=${make}(${node},${index},${editor},${editor});return ${normalise}(${vnode}),${vnode}}))`,
      )
      .replace(
        BLOCK_HTML,
        (_, editor, blocks, _block, toHtml) =>
          `${editor}.getHtml=function(){var ${blocks}=${editor}.children;return ${BLOCKS_HTML_OF}(void 0===${blocks}?[]:${blocks},${editor},${toHtml})}`,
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

// Build-time edits of the editor package's preview code (md-editor-v3). Its preview composable
// renders with `{ srcLines: text.split('\n') }` as markdown-it's environment on every render: a
// split of the whole document (192,000 lines at 4 MB) before the page's renderer is even called,
// although only the package's diagram rules read the lines, and the page's renderer gives each
// piece its own. The patch hands the renderer an environment whose `srcLines` splits the same
// text the first time it is read, so a reader gets the very lines it got before.
//
// Each edit must find its exact expression the expected number of times: when an upgrade of the
// package changes the code, the build stops and names what is missing, instead of shipping
// without the edit.
import type { Plugin } from 'vite'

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

// The chunk's code with the edits made; throws when an expression is not there as expected.
export function patchPreviewChunk(code: string): string {
  const found = code.match(SOURCE_LINES_ENV)?.length ?? 0
  if (found !== SOURCE_LINES_USES)
    throw new EditorPackagePatchError(
      `${PREVIEW_CHUNK}: expected the render environment "{ srcLines: e.modelValue.split(\`\\n\`) }" ` +
        `${SOURCE_LINES_USES} times, found it ${found} times. The editor package changed: ` +
        'update frontend/build/editorPackagePatch.ts to match it.',
    )
  return code.replace(SOURCE_LINES_ENV, `${LAZY_ENV}(e.modelValue)`) + LAZY_ENV_CODE
}

function isPreviewChunk(id: string): boolean {
  return id.split('?')[0].replace(/\\/g, '/').endsWith(`/node_modules/${PREVIEW_CHUNK}`)
}

// The Vite plugin: edits the chunk when it is loaded (build, dev server and Vitest alike).
export function editorPackagePatch(): Plugin {
  let checkBuild = false
  let patched = false
  return {
    name: 'tv-editor-package-patch',
    enforce: 'pre',
    configResolved(config) {
      checkBuild = config.command === 'build' && !config.build.watch
    },
    transform(code, id) {
      if (!isPreviewChunk(id)) return null
      try {
        const next = patchPreviewChunk(code)
        patched = true
        return { code: next, map: null }
      } catch (e) {
        if (e instanceof EditorPackagePatchError) this.error(e.message)
        throw e
      }
    },
    // A build that never loaded the chunk (moved or renamed in the package) would ship unpatched.
    buildEnd(error) {
      if (checkBuild && !error && !patched)
        this.error(`${PREVIEW_CHUNK} was not part of the build: the editor package changed, update frontend/build/editorPackagePatch.ts.`)
    },
  }
}

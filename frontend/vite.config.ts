import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'
import { cpSync, readFileSync } from 'node:fs'
import { fileURLToPath, URL } from 'node:url'
import type { Plugin } from 'vite'
import { editorPackagePatch } from './build/editorPackagePatch.ts'

// The PDF renderer loads its character maps, standard fonts, wasm decoders and colour profiles
// by address at run time: they go into the bundle under pdfjs/ beside the page's own files.
function copyPdfjsData(): Plugin {
  let outDir = ''
  return {
    name: 'tv-copy-pdfjs-data',
    apply: 'build',
    configResolved(config) {
      outDir = config.build.outDir.startsWith('/') ? config.build.outDir : `${config.root}/${config.build.outDir}`
    },
    closeBundle() {
      const from = fileURLToPath(new URL('./node_modules/pdfjs-dist/', import.meta.url))
      for (const dir of ['cmaps', 'standard_fonts', 'wasm', 'iccs'])
        cpSync(from + dir, `${outDir}/pdfjs/${dir}`, { recursive: true })
    },
  }
}

// A worker has no DOM: a package with a build that needs one takes its worker build in the
// workers' bundles (the Markdown parser's decoder of named character references).
function workerBuilds(): Plugin {
  const WORKER_BUILDS: Record<string, string> = {
    'decode-named-character-reference': fileURLToPath(new URL('./node_modules/decode-named-character-reference/index.js', import.meta.url)),
  }
  return {
    name: 'tv-worker-builds',
    enforce: 'pre',
    resolveId: (source) => WORKER_BUILDS[source] ?? null,
  }
}

// The installed diagram package's version: kept drawings are drawn anew when it changes.
const DIAGRAM_PACKAGE_VERSION: string = JSON.parse(readFileSync(new URL('./node_modules/mermaid/package.json', import.meta.url), 'utf8')).version

export default defineConfig({
  base: './',
  define: { __DIAGRAM_PACKAGE_VERSION__: JSON.stringify(DIAGRAM_PACKAGE_VERSION) },
  plugins: [vue(), copyPdfjsData(), editorPackagePatch()],
  resolve: {
    alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) },
  },
  worker: { plugins: () => [workerBuilds()] },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    chunkSizeWarningLimit: 4096,
    // The page, and the frame the exports draw their diagrams in (its own copy of the package).
    rollupOptions: {
      input: {
        index: fileURLToPath(new URL('./index.html', import.meta.url)),
        diagrams: fileURLToPath(new URL('./diagrams.html', import.meta.url)),
      },
    },
  },
  test: {
    environment: 'jsdom',
    setupFiles: ['test/setup.ts'],
    // The first test of a file that loads the editor or diagram packages can take seconds, and on a
    // machine at load 30 (other builds beside the suite) most of a minute.
    testTimeout: 120_000,
    // Set-up and clean-up hooks load the same packages: the library's 10 s fails them on a busy machine.
    hookTimeout: 60_000,
    // An expect.poll that names no limit waits as long as a vi.waitFor that names none (test/setup.ts),
    // not the library's 1 s.
    expect: { poll: { timeout: 60_000 } },
    include: ['src/**/*.test.ts', 'build/**/*.test.ts'],
    // The editor package's main entry is its CommonJS build, which would load a second copy of
    // CodeMirror beside the ES modules the page's own extensions use; the rich-text editor's is
    // its CommonJS build too, where the page's build (and its edit) takes the ES module.
    alias: [
      { find: /^md-editor-v3$/, replacement: 'md-editor-v3/lib/es/index.mjs' },
      { find: /^@wangeditor\/editor$/, replacement: '@wangeditor/editor/dist/index.esm.js' },
    ],
    // Loaded through Vite's transforms, so the tests run the packages as the build patches them
    // (the rich-text editor's Vue components with it, so that they import the same copy).
    server: { deps: { inline: ['md-editor-v3', '@wangeditor/editor', '@wangeditor/editor-for-vue'] } },
  },
})

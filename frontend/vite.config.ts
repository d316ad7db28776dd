import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'
import { fileURLToPath, URL } from 'node:url'

export default defineConfig({
  base: './',
  plugins: [vue()],
  resolve: {
    alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    chunkSizeWarningLimit: 4096,
  },
  test: {
    environment: 'happy-dom',
    // The first test of a file that loads the editor or diagram packages can take seconds on a busy machine.
    testTimeout: 30000,
    include: ['src/**/*.test.ts'],
    // The editor package's main entry is its CommonJS build, which would load a second copy of
    // CodeMirror beside the ES modules the page's own extensions use.
    alias: [{ find: /^md-editor-v3$/, replacement: 'md-editor-v3/lib/es/index.mjs' }],
  },
})

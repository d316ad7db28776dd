// The start-up code is what main.ts reaches through static imports; the Markdown engine, its
// renderers and the editor, formula, diagram and highlighting packages must stay behind dynamic
// imports (loaded with the first document that needs them), or every start pays for them.
import { existsSync, readFileSync } from 'node:fs'
import { dirname, join, resolve } from 'node:path'
import { describe, expect, it } from 'vitest'

const SRC = resolve(__dirname, '..')
const EXTENSIONS = ['', '.ts', '.vue', '/index.ts']

// Static value imports of a source file (type-only imports and `import()` excluded).
function staticImports(file: string): string[] {
  const text = readFileSync(file, 'utf8')
  const out: string[] = []
  for (const m of text.matchAll(/^\s*(import|export)\s+(type\s+)?([^'"]*?\s+from\s+)?['"]([^'"]+)['"]/gm))
    if (!m[2]) out.push(m[4])
  return out
}

function resolveLocal(from: string, specifier: string): string | null {
  const base = specifier.startsWith('@/') ? join(SRC, specifier.slice(2)) : specifier.startsWith('.') ? resolve(dirname(from), specifier) : null
  if (!base) return null
  for (const ext of EXTENSIONS) if (existsSync(base + ext) && !(base + ext).endsWith('/')) return base + ext
  return null
}

// Every source file and package an entry reaches, with the file that first imports each.
function startupGraph(entry = join(SRC, 'main.ts')): { files: Map<string, string>; packages: Map<string, string> } {
  const files = new Map<string, string>([[entry, '']])
  const packages = new Map<string, string>()
  const queue = [entry]
  while (queue.length) {
    const file = queue.shift()!
    if (!/\.(ts|vue)$/.test(file)) continue
    for (const specifier of staticImports(file)) {
      const local = resolveLocal(file, specifier)
      if (local) {
        if (!files.has(local)) {
          files.set(local, file)
          queue.push(local)
        }
      } else if (!specifier.startsWith('.') && !specifier.startsWith('@/') && !packages.has(specifier)) packages.set(specifier, file)
    }
  }
  return { files, packages }
}

describe('start-up code', () => {
  const { files, packages } = startupGraph()
  const rel = (f: string) => f.slice(SRC.length + 1)

  it('reaches the main screen through static imports', () => {
    expect(files.has(join(SRC, 'components/Workbench.vue'))).toBe(true)
    expect(files.has(join(SRC, 'workbench/exportCommands.ts'))).toBe(true)
    // A Markdown document's first screen is drawn before the engine's code has loaded.
    expect(files.has(join(SRC, 'engines/FirstScreen.vue'))).toBe(true)
  })

  it('leaves the Markdown engine and its renderers to dynamic imports', () => {
    const engine = [...files.keys()].filter((f) => /^engines\/markdown\//.test(rel(f)))
    expect(engine.map((f) => `${rel(f)} <- ${rel(files.get(f)!)}`)).toEqual([])
  })

  it('leaves the editor, formula, diagram, highlighting and Markdown parsing packages to dynamic imports', () => {
    const heavy = [...packages.keys()].filter((p) => /^(mermaid|katex|highlight\.js|markdown-it|md-editor-v3|@codemirror\/)/.test(p))
    expect(heavy.map((p) => `${p} <- ${rel(packages.get(p)!)}`)).toEqual([])
  })
})

describe('opening a Markdown document', () => {
  // The diagram package comes with the first diagram drawn, the formula package with the first
  // document that may hold a formula, not with the engine.
  it('leaves the diagram and formula packages to dynamic imports', () => {
    const { packages } = startupGraph(join(SRC, 'engines/markdown/MarkdownEngine.vue'))
    expect(packages.has('md-editor-v3')).toBe(true)
    expect([...packages.keys()].filter((p) => /^(mermaid|katex)/.test(p)).map((p) => `${p} <- ${packages.get(p)!.slice(SRC.length + 1)}`)).toEqual([])
  })
})

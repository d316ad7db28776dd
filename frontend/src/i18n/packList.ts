// Every module under packs/, in the order of their names ("dialog" first, "workbench" last).
import type { Pack } from './types'

const modules = import.meta.glob<Pack>('./packs/*.ts', { eager: true, import: 'default' })

export const packModules: ReadonlyArray<readonly [name: string, pack: Pack]> = Object.keys(modules)
  .sort()
  .map((path) => [path.replace(/^\.\/packs\/(.*)\.ts$/, '$1'), modules[path]] as const)

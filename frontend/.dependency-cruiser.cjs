// The page's layer order (README, "The page's layers"): a module imports only from its own
// folder and from the folders its layer lists. `npm run check:layers` fails on any import
// against it and names both files.

// Features that serve the screens, and the feature screens; none uses the workbench.
const FEATURE_SERVICES = ['session', 'update', 'export']
const FEATURE_SCREENS = ['copy', 'previews', 'settings', 'wordImport', 'welcome', 'pet']
// Features over the workbench: their actions drive its flows (search opens the hits it finds).
const FEATURES_OVER_WORKBENCH = ['search']

const BASE = ['lib']
const BRIDGE = [...BASE, 'i18n', 'shell', 'native']
const STATE = [...BRIDGE, 'stores']
// The engine contract and the registry of mounted engines: how everything outside engines/
// reaches an engine.
const CONTRACT = [...STATE, 'engineApi']
const SHARED = [...CONTRACT, 'ui', 'theme']
const FEATURES = [...FEATURE_SERVICES, ...FEATURE_SCREENS]

const LAYERS = {
  lib: [],
  i18n: BASE,
  shell: BASE,
  native: [...BASE, 'i18n', 'shell'],
  stores: BRIDGE,
  engineApi: STATE,
  ui: [...BRIDGE, 'engineApi'],
  theme: [...STATE, 'ui'],
  reading: SHARED,
  engines: [...SHARED, 'reading'],
  ...Object.fromEntries(FEATURE_SERVICES.map((f) => [f, SHARED])),
  ...Object.fromEntries(FEATURE_SCREENS.map((f) => [f, [...SHARED, ...FEATURE_SERVICES]])),
  workbench: [...SHARED, 'reading', 'engines', ...FEATURES],
  ...Object.fromEntries(FEATURES_OVER_WORKBENCH.map((f) => [f, [...SHARED, 'reading', 'engines', ...FEATURES, 'workbench']])),
  components: [...SHARED, 'reading', 'engines', ...FEATURES, 'workbench', ...FEATURES_OVER_WORKBENCH],
  bootstrap: [...SHARED, 'components'],
}

const esc = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')
// A folder name matches everything under it, a file name that file, a pattern what it matches.
const target = (entry) =>
  entry.startsWith('^') ? entry : entry.endsWith('.ts') ? `^src/${esc(entry)}$` : `^src/${esc(entry)}/`
const anyOf = (entries) => entries.map(target).join('|')

module.exports = {
  forbidden: [
    {
      name: 'no-circular',
      comment: 'No module may reach itself through its imports.',
      severity: 'error',
      from: {},
      to: { circular: true },
    },
    {
      name: 'contract-is-a-leaf',
      comment: 'The records that cross the bridge and the engine contract import nothing but the base helpers.',
      severity: 'error',
      from: { path: '^src/(lib/hostTypes|engineApi/types)\\.ts$' },
      to: { path: '^src/', pathNot: anyOf(BASE) },
    },
    ...Object.entries(LAYERS).map(([folder, allowed]) => ({
      name: `layer-${folder}`,
      comment: `${folder}/ imports only from: ${allowed.join(', ')}.`,
      severity: 'error',
      from: { path: `^src/${folder}/` },
      to: { path: '^src/', pathNot: anyOf([folder, ...allowed, 'testing']) },
    })),
    {
      name: 'feature-stores-hold-state-only',
      comment: "A feature's store file imports only what a store may, and its own folder.",
      severity: 'error',
      from: { path: '^src/([^/]+)/[^/]*Store\\.ts$' },
      to: { path: '^src/', pathNot: anyOf([...STATE, '^src/$1/']) },
    },
    {
      name: 'testing-only-in-tests',
      comment: 'The fakes and fixtures under testing/ are for tests only.',
      severity: 'error',
      from: { pathNot: ['\\.test\\.ts$', '^src/testing/'] },
      to: { path: '^src/testing/' },
    },
    {
      name: 'stores-in-store-files',
      comment: 'Pinia stores live in stores/ or in a feature folder\'s own store file (…Store.ts).',
      severity: 'error',
      from: { path: '^src/', pathNot: ['^src/stores/', '^src/[^/]+/[^/]*Store\\.ts$', '^src/main\\.ts$', '\\.test\\.ts$'] },
      to: { path: 'node_modules/pinia/', dependencyTypesNot: ['type-only'] },
    },
    {
      name: 'not-to-unresolvable',
      comment: 'Every import resolves to a file.',
      severity: 'error',
      from: { pathNot: '\\.d\\.ts$' },
      to: { couldNotResolve: true },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    tsConfig: { fileName: 'tsconfig.json' },
    // Type-only imports count too: a type is as much a dependency as a value.
    tsPreCompilationDeps: true,
    enhancedResolveOptions: {
      extensions: ['.ts', '.vue', '.js', '.mjs', '.json'],
      conditionNames: ['import', 'module', 'browser', 'default', 'types'],
      mainFields: ['module', 'main', 'types'],
    },
  },
}

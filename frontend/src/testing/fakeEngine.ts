import type { EditorEngine, EngineCapabilities } from '@/engineApi/types'

type Capabilities = Required<EngineCapabilities>

// What a test gives of an engine: any of the members every engine has, and the capabilities it
// is to have, each with as many of its members as the test needs.
export type FakeEngineParts = Partial<Omit<EditorEngine, keyof EngineCapabilities>> & {
  [K in keyof Capabilities]?: Partial<Capabilities[K]>
}

// The members a test leaves out do nothing and answer empty, as a missing operation did.
const CAPABILITY_BLANKS: Capabilities = {
  formatting: { wrapSelection() {}, setHeading() {}, setBlockFormat() {}, insertTable() {}, tableOp: () => false },
  replace: { replaceRange: () => false, replaceDocText: () => false },
  export: {
    exportPdf: async () => {},
    getExportPreviewHtml: async () => '',
    getCopyPreviewHtml: async () => '',
    getContentWidth: () => 0,
    copyAllText: () => '',
  },
  pageFullscreen: { togglePageFullscreen() {}, isPageFullscreen: () => false },
  headings: { activeHeadingIndex: () => -1 },
  richText: { getDisplayHtml: () => '', scrollToMatch() {} },
  selectionCopy: { copyScopeText: () => '' },
}

// An engine for page tests with the capabilities named in `parts` and no others.
export function fakeEngine(parts: FakeEngineParts = {}): EditorEngine {
  const engine: EditorEngine = {
    scrollToLine() {},
    insert() {},
    focusEditor() {},
    highlight() {},
    clearHighlight() {},
    captureScroll: () => 0,
    restoreScroll() {},
    scrollToTop() {},
    smoothBackToTop() {},
    readingProgress: () => 0,
  }
  for (const [key, value] of Object.entries(parts)) {
    const blank = CAPABILITY_BLANKS[key as keyof Capabilities]
    Object.assign(engine, { [key]: blank ? { ...blank, ...value } : value })
  }
  return engine
}

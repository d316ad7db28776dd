import type { EngineProps } from '@/engineApi/types'

// The props the main screen gives an engine, for a Markdown document in the edit view.
export function engineProps(overrides: Partial<EngineProps> = {}): EngineProps {
  return {
    modelValue: '# Title\n\nSome text.',
    mode: 'edit',
    theme: 'light',
    previewTheme: 'default',
    readLayout: 'medium',
    docPath: null,
    editorId: 'tv-engine-test',
    showToolbar: true,
    showLineNumbers: false,
    focusMode: false,
    scrollSync: true,
    language: 'zh-CN',
    active: true,
    ...overrides,
  }
}

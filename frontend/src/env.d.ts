/// <reference types="vite/client" />
// The installed diagram package's version (vite.config.ts).
declare const __DIAGRAM_PACKAGE_VERSION__: string
declare module '*.vue' {
  import type { DefineComponent } from 'vue'
  const component: DefineComponent<object, object, unknown>
  export default component
}

declare module '@joplin/turndown-plugin-gfm' {
  import type TurndownService from 'turndown'
  export const gfm: TurndownService.Plugin
}

declare module 'markdown-it-footnote' {
  import type MarkdownIt from 'markdown-it'
  const footnote: MarkdownIt.PluginSimple
  export default footnote
}

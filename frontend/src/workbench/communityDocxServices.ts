// What the community Word builder borrows from the Markdown engine: the diagram renderer of the
// exports and the code highlighter with its fixed set of languages. Loaded with the builder.
import { hljs } from '@/engines/markdown/render/highlighter'
import { renderMermaidForExport } from '@/engines/markdown/render/mdRendererConfig'
import type { CommunityServices } from '@/export/docx/mdToDocxCommunity'

export const communityDocxServices: CommunityServices = {
  renderDiagram: renderMermaidForExport,
  highlight: (code, language) => (hljs.getLanguage(language) ? hljs.highlight(code, { language, ignoreIllegals: true }).value : null),
}

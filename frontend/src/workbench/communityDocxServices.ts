// What the community Word builder borrows from the Markdown engine: the diagram renderer of the
// exports and the code highlighter with its fixed set of languages. Loaded with the builder, every
// language loaded before it is handed over.
import { loadAllLanguages } from '@/engines/markdown/render/highlighter'
import { renderMermaidForExport } from '@/engines/markdown/render/mdRendererConfig'
import type { CommunityServices } from '@/export/docx/mdToDocxCommunity'

export async function loadCommunityDocxServices(): Promise<CommunityServices> {
  const hljs = await loadAllLanguages()
  return {
    renderDiagram: renderMermaidForExport,
    highlight: (code, language) => (hljs.getLanguage(language) ? hljs.highlight(code, { language, ignoreIllegals: true }).value : null),
  }
}

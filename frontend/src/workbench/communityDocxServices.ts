// What the community Word builder borrows from the Markdown engine: the diagram renderer of the
// exports (in its frame, let go of when the build is over) and the code highlighter with its fixed
// set of languages. Loaded with the builder.
import { hljs } from '@/engines/markdown/render/highlighter'
import { drawExportDiagram, releaseDiagramFrame } from '@/engines/markdown/render/diagramFrame'
import type { CommunityServices } from '@/export/docx/mdToDocxCommunity'

export const communityDocxServices: CommunityServices = {
  renderDiagram: drawExportDiagram,
  highlight: (code, language) => (hljs.getLanguage(language) ? hljs.highlight(code, { language, ignoreIllegals: true }).value : null),
  release: releaseDiagramFrame,
}

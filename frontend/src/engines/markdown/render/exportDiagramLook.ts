// The exports' diagram drawing: light, without HTML labels (they do not survive outside the
// page). One function for the page's copy of the diagram package and the diagram frame's.
import type { Mermaid } from 'mermaid'

// Diagram colours of every drawing: the exports' look. The window's dark theme darkens the drawn
// diagrams itself (markdownEngine.css), so a diagram drawn in the window and reused by an export
// preview is the same light drawing.
export const LIGHT_DIAGRAM_THEME = {
  background: '#ffffff',
  primaryColor: '#ffffff',
  primaryTextColor: '#1f2329',
  primaryBorderColor: '#b7c0cc',
  secondaryColor: '#f7f8fa',
  tertiaryColor: '#f7f8fa',
  lineColor: '#596273',
  edgeLabelBackground: '#ffffff',
  clusterBkg: '#ffffff',
  clusterBorder: '#b7c0cc',
}

// The settings of every drawing in the window.
export const WINDOW_DIAGRAM_SETTINGS = { startOnLoad: false, securityLevel: 'strict', theme: 'base', themeVariables: LIGHT_DIAGRAM_THEME } as const

let drawings = 0

// The SVG text of `source` in the exports' look, or null when it does not render. Mermaid's
// configuration is put back afterwards, whatever happened.
export async function drawForExport(mermaid: Mermaid, source: string): Promise<string | null> {
  const saved = mermaid.mermaidAPI.getConfig()
  try {
    mermaid.initialize({
      startOnLoad: false,
      securityLevel: 'strict',
      theme: 'base',
      htmlLabels: false,
      markdownAutoWrap: false,
      flowchart: { htmlLabels: false },
      themeVariables: LIGHT_DIAGRAM_THEME,
    })
    drawings += 1
    const id = `tv-export-mermaid-${drawings}-${Date.now().toString(36)}`
    const { svg } = await mermaid.render(id, source)
    return svg
  } catch {
    return null
  } finally {
    try {
      mermaid.initialize(saved)
    } catch {
      // The next rendering initialises Mermaid again.
    }
  }
}

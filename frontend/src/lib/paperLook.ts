// How a document looks on paper, whatever the window's theme: backgrounds print as shown, code
// takes the light palette on a light ground (the preview draws it on a dark one), tables keep
// their lines, and the preview's controls stay off the page. `scope` is the element holding the
// printed document.
import { codePaletteVariables, CODE_GROUND, CODE_TEXT } from './codePalette'

export function paperRules(scope: string): string {
  const important = codePaletteVariables().replace(/;/g, ' !important;')
  return [
    `${scope}, ${scope} * { -webkit-print-color-adjust: exact !important; print-color-adjust: exact !important; }`,
    `${scope} .md-editor-code, ${scope} pre { ${important} --md-theme-code-block-color: #${CODE_TEXT} !important;` +
      ` --md-theme-code-block-bg-color: #${CODE_GROUND} !important; --md-theme-code-before-bg-color: #${CODE_GROUND} !important; }`,
    `${scope} pre, ${scope} pre code { color: #${CODE_TEXT}; background: #${CODE_GROUND}; }`,
    `${scope} table { border-collapse: collapse; }`,
    `${scope} th, ${scope} td { border: 1px solid #d0d7de !important; }`,
    `${scope} .md-editor-code-head, ${scope} .md-editor-copy-button, ${scope} .md-editor-mermaid-action { display: none !important; }`,
  ].join('\n')
}

// Toolbar and file-menu controls whose work lives in other parts of the page. A control stays
// disabled until its part is in place; the main screen switches each one on when it places it.
export interface ToolbarFeatures {
  sidebar: boolean // the workspace file tree
  workspace: boolean // new and open workspace
  templates: boolean // "new file" from the first template
  search: boolean
  exports: boolean // HTML, Word, PDF, long image and print
  wordImport: boolean
  settings: boolean
  projectPage: boolean // the project page through open_url
  update: boolean // the release check and download
}

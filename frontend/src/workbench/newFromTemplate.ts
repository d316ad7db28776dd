// A new untitled document from a template (Ctrl+N, the file menu's "new file", the welcome
// screens): rich text with the template's HTML when the rich-text engine is chosen, else Markdown.
import { useI18n } from '@/i18n'
import { useEditorStore } from '@/stores/editor'
import { useToastsStore } from '@/stores/toasts'
import { useSettingsStore } from '@/stores/settings'
import { type DocumentTab, isViewMode, useTabsStore } from '@/stores/tabs'
import { docTemplates, type DocTemplate } from '@/welcome/templates'
import { focusDocument } from './documentFocus'

export function newFromTemplate(template: DocTemplate = docTemplates[0]): DocumentTab {
  const { t } = useI18n()
  const tabs = useTabsStore()
  const editor = useEditorStore()
  const settings = useSettingsStore().settings
  let tab: DocumentTab
  if (settings.editorEngine === 'wangeditor') {
    const html = template.contentHtml ?? ''
    tab = tabs.newUntitled('', 'edit', 'qd', html)
    useToastsStore().showToast(html ? t('workbench.toast.createdFromTpl', { name: template.name }) : t('engine.createdQd'), 'success')
  } else {
    const mode = template.id === 'blank' || !isViewMode(settings.editorMode) ? 'edit' : settings.editorMode
    tab = tabs.newUntitled(template.content, mode, 'md')
    useToastsStore().showToast(t('workbench.toast.createdFromTpl', { name: template.name }), 'success')
  }
  editor.setMode(tab.mode)
  void focusDocument(tab.id, { holdKeys: true })
  return tab
}

// Clicks on links inside the engine: an anchor scrolls to its target, a mail address goes to
// the mail program, web links and links to other documents go to the main screen, and links
// that lead nowhere say so.
import type { Ref } from 'vue'
import { useI18n } from '@/i18n'
import { openUrl } from '@/native'
import { revealInPreview } from './PreviewBody'
import { classifyLink } from './links'

export interface LinkTargets {
  toast(message: string): void
  openLink(url: string): void
  openDoc(target: string): void
  // Scrolls an element to the top of its view and keeps it there while the pieces around it arrive.
  keepAtTop(target: HTMLElement): void
}

export function useDocumentLinks(root: Ref<HTMLElement | undefined>, targets: LinkTargets) {
  const { t } = useI18n()

  function onClick(event: MouseEvent): void {
    const anchor = (event.target as Element | null)?.closest?.('a')
    if (!anchor || !root.value?.contains(anchor)) return
    // Links of the package's own toolbar and dialogs are not document links.
    if (anchor.closest('.md-editor-toolbar-wrapper, .md-editor-modal')) return
    const href = anchor.getAttribute('href')
    event.preventDefault()
    event.stopPropagation()
    const action = classifyLink(href)
    switch (action.kind) {
      case 'blocked':
        return
      case 'anchor': {
        const found = document.getElementById(action.id)
        if (found && root.value.contains(found)) {
          found.scrollIntoView({ behavior: 'smooth', block: 'start' })
          return
        }
        // Its piece may still wait below as a placeholder.
        const preview = anchor.closest('.md-editor-preview')
        const target = preview ? revealInPreview(preview, action.id) : null
        if (target) targets.keepAtTop(target)
        return
      }
      case 'mail':
        if (window.__tvBridge) openUrl(action.url).catch(() => targets.toast(t('engine.openUrlFail', { url: action.url })))
        else window.open(action.url, '_blank', 'noopener')
        return
      case 'web':
        targets.openLink(action.url)
        return
      case 'doc':
        targets.openDoc(action.target)
        return
      default:
        targets.toast(t('engine.noJumpLink', { href: action.href }))
    }
  }

  return { onClick }
}

// Copy as formatted text for the publishing targets, and copy of the previewed picture.
import { writeClipboardRich, CLIPBOARD_UNAVAILABLE } from '@/copy/clipboardRich'
import { convertForPlatform } from '@/copy/convertForPlatform'
import { copyImageToClipboard } from '@/copy/copyImage'
import type { CopyTarget } from '@/copy/platformStyles'
import { activeEngine } from '@/engineApi/activeEngine'
import { useI18n } from '@/i18n'
import { modKeyCombo } from '@/lib/platform'
import { useToastsStore } from '@/stores/toasts'
import { useTabsStore } from '@/stores/tabs'

const messageOf = (e: unknown): string => (e instanceof Error ? e.message : String(e))

export async function copyAs(target: CopyTarget): Promise<void> {
  const engine = activeEngine()
  if (!engine?.export) return
  const { t } = useI18n()
  try {
    const out = convertForPlatform(await engine.export.getCopyPreviewHtml(), target)
    if (!out.text.trim()) {
      useToastsStore().showToast(t('workbench.toast.codeEmpty'), 'info')
      return
    }
    await writeClipboardRich(out.html, out.text)
    const notes = [
      out.droppedImages > 0 ? t('workbench.toast.copyImageSkipped', { n: out.droppedImages }) : '',
      out.chartSources > 0 ? t('workbench.toast.copyChartSource', { n: out.chartSources }) : '',
      out.mathSources > 0 ? t('workbench.toast.copyMathSource', { n: out.mathSources }) : '',
    ].filter(Boolean)
    const done = t(target === 'wechat' ? 'workbench.toast.copiedWechat' : 'workbench.toast.copiedZhihu')
    useToastsStore().showToast(notes.length > 0 ? `${done}（${notes.join('；')}）` : done, 'success')
  } catch (e) {
    const msg = messageOf(e)
    if (msg === CLIPBOARD_UNAVAILABLE) useToastsStore().showToast(t('workbench.toast.clipboardBlocked', { k: `${modKeyCombo}C` }), 'error')
    else useToastsStore().showToast(t('workbench.toast.exportFailed', { msg }), 'error')
  } finally {
    engine.focusEditor()
  }
}

// Starts the clipboard write before anything is awaited: the picture item must be made inside the click.
export function copyPreviewImage(): Promise<void> {
  const path = useTabsStore().activeTab?.path
  if (!path) return Promise.resolve()
  const { t } = useI18n()
  return copyImageToClipboard(path).then(
    () => useToastsStore().showToast(t('workbench.toast.imageCopied'), 'success'),
    (e: unknown) => useToastsStore().showToast(t('workbench.toast.imageCopyFailed', { msg: messageOf(e) }), 'error'),
  )
}

// Pictures in the Markdown engine: files pasted, dropped or picked are stored beside the saved
// document and linked; a picture another program copied comes from the system clipboard; a
// picture that fails to load is marked broken.
import type { EditorView } from '@codemirror/view'
import { useI18n } from '@/i18n'
import { modKeyLabel } from '@/lib/platform'
import { systemClipboardImage } from '@/shell'
import { storePictures } from './pictures'

export interface PictureHost {
  docPath(): string | null
  toast(message: string): void
  // A picture of the rendered view finished loading (its height changed).
  loaded(): void
}

export function usePictures(host: PictureHost) {
  const { t } = useI18n()

  async function onUploadImg(files: File[], callback: (urls: string[]) => void): Promise<void> {
    const docPath = host.docPath()
    if (!docPath) {
      host.toast(t('engine.saveImgFirst', { mod: modKeyLabel }))
      return
    }
    const { paths, failures } = await storePictures(docPath, files)
    for (const msg of failures) host.toast(t('engine.imgSaveFail', { msg }))
    if (paths.length > 0) callback(paths)
  }

  async function pasteSystemPicture(v: EditorView): Promise<void> {
    const file = await systemClipboardImage().catch(() => null)
    if (!file) return
    await onUploadImg([file], (urls) => {
      const text = urls.map((url) => `![](${url})`).join('\n')
      const { from, to } = v.state.selection.main
      v.dispatch({ changes: { from, to, insert: text }, selection: { anchor: from + text.length }, scrollIntoView: true })
    })
  }

  function onImageError(event: Event): void {
    const img = event.target
    if (!(img instanceof HTMLImageElement)) return
    img.classList.add('tv-img-broken')
    if (!img.getAttribute('alt')) img.alt = t('engine.imgBroken')
    img.title = `${t('engine.imgBroken')}：${img.getAttribute('src') ?? ''}`
  }

  function onImageLoad(event: Event): void {
    if (event.target instanceof HTMLImageElement) host.loaded()
  }

  return { onUploadImg, pasteSystemPicture, onImageError, onImageLoad }
}

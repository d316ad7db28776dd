// The flow the Word, spreadsheet and PDF panes share: loading text, the read through the
// local-file endpoint (refused before reading when the file is too large), the library's render,
// and the error view's text (the pane's own for an office archive the guard refused). A newer
// path makes every older load outdated.
import { onBeforeUnmount, onMounted, ref, watch } from 'vue'
import { useI18n } from '@/i18n'
import { OfficeArchiveError, type OfficeArchiveRefusal } from '@/lib/officeArchive'
import { PreviewTooLargeError, readPreviewBytes } from '@/native/previewBytes'

export type PaneStatus = 'loading' | 'ok' | 'error'

export function usePreviewLoad(
  path: () => string,
  render: (bytes: Uint8Array, current: () => boolean) => Promise<void>,
  refusalKeys?: Record<OfficeArchiveRefusal, string>,
) {
  const { t } = useI18n()
  const status = ref<PaneStatus>('loading')
  const error = ref('')
  let generation = 0

  async function load(): Promise<void> {
    const gen = ++generation
    const current = () => gen === generation
    status.value = 'loading'
    error.value = ''
    try {
      const bytes = await readPreviewBytes(path())
      if (!current()) return
      await render(bytes, current)
      if (current()) status.value = 'ok'
    } catch (e) {
      if (!current()) return
      status.value = 'error'
      if (e instanceof PreviewTooLargeError) error.value = t('preview.tooLarge')
      else if (e instanceof OfficeArchiveError && refusalKeys) error.value = t(refusalKeys[e.reason])
      else error.value = e instanceof Error ? e.message : String(e)
    }
  }

  watch(path, () => void load())
  onMounted(() => void load())
  onBeforeUnmount(() => generation++)

  const failText = () => t('preview.loadFail', { msg: error.value })
  return { status, error, failText }
}

import { afterEach, describe, expect, it, vi } from 'vitest'
import { ref, watch } from 'vue'
import { formulasLoaded } from '../render/lazyKatex'
import { EXPORT_PREVIEW_ID, useExportPreview } from './useExportPreview'

afterEach(() => {
  document.body.innerHTML = ''
})

// The export preview inside a host element of the page, as the engine mounts it.
function mountExportPreview() {
  const host = document.createElement('div')
  const preview = document.createElement('div')
  preview.id = EXPORT_PREVIEW_ID
  host.append(preview)
  document.body.append(host)
  return { preview, exporting: useExportPreview(ref(host)) }
}

describe('the export preview', () => {
  it('answers the same text again without waiting, until the preview renders again', async () => {
    const { preview, exporting } = mountExportPreview()
    // The preview renders what it is given: a completion event follows.
    const settle = async (source: string, html: string) => {
      const answer = exporting.settledHtml(source, true)
      preview.innerHTML = html
      exporting.onComplete()
      return answer
    }
    expect(await settle('a', '<p>one</p>')).toBe('<p>one</p>')
    // Nothing rendered since: the answer comes without a completion event.
    preview.innerHTML = '<p>not rendered</p>'
    expect(await exporting.settledHtml('a', true)).toBe('<p>one</p>')
    expect(await settle('b', '<p>two</p>')).toBe('<p>two</p>')
    exporting.onComplete()
    expect(await settle('b', '<p>again</p>')).toBe('<p>again</p>')
  })

  it('takes a text with formulas only once the formula package has loaded', async () => {
    const { preview, exporting } = mountExportPreview()
    const loadedWhenTaken: boolean[] = []
    watch(exporting.exportText, () => loadedWhenTaken.push(formulasLoaded()), { flush: 'sync' })
    expect(formulasLoaded()).toBe(false)
    const answer = exporting.settledHtml('Area $a^2$', false)
    await vi.waitFor(() => expect(exporting.exportText.value).not.toBe(''))
    preview.innerHTML = '<p>drawn</p>'
    exporting.onComplete()
    expect(await answer).toBe('<p>drawn</p>')
    expect(loadedWhenTaken).toEqual([true])
  })

  it('refuses to export without its preview', async () => {
    const exporting = useExportPreview(ref())
    await expect(exporting.settledHtml('text', true)).rejects.toThrow()
  })
})

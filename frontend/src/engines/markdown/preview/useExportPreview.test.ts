import { afterEach, describe, expect, it, vi } from 'vitest'
import { ref } from 'vue'
import { EXPORT_FOLLOW_CHARS, EXPORT_ON_DEMAND_CHARS, EXPORT_PREVIEW_ID, useExportPreview } from './useExportPreview'

afterEach(() => {
  vi.useRealTimers()
  document.body.innerHTML = ''
})

describe('the export preview', () => {
  it('follows the text 800 ms after the last change, a very long one only when an export asks', async () => {
    vi.useFakeTimers()
    const text = ref('# One')
    const exporting = useExportPreview(ref(), text)
    exporting.schedule()
    vi.advanceTimersByTime(500)
    text.value = '# Two'
    exporting.schedule()
    vi.advanceTimersByTime(799)
    expect(exporting.exportText.value).toBe('')
    vi.advanceTimersByTime(1)
    expect(exporting.exportText.value).toBe('# Two')
    text.value = 'x'.repeat(EXPORT_ON_DEMAND_CHARS)
    exporting.schedule()
    vi.advanceTimersByTime(1000)
    expect(exporting.exportText.value).toBe('# Two')
  })

  it('takes a long text once, then follows its edits only when an export asks', async () => {
    vi.useFakeTimers()
    const long = 'y'.repeat(EXPORT_FOLLOW_CHARS)
    const text = ref(long)
    const exporting = useExportPreview(ref(), text)
    exporting.schedule()
    vi.advanceTimersByTime(800)
    expect(exporting.exportText.value).toBe(long)
    text.value = long + 'z'
    exporting.schedule()
    vi.advanceTimersByTime(1000)
    expect(exporting.exportText.value).toBe(long)
    // A short text is followed again.
    text.value = '# Short'
    exporting.schedule()
    vi.advanceTimersByTime(800)
    expect(exporting.exportText.value).toBe('# Short')
  })

  it('answers the same text again without waiting, until the preview renders again', async () => {
    const host = document.createElement('div')
    const preview = document.createElement('div')
    preview.id = EXPORT_PREVIEW_ID
    host.append(preview)
    document.body.append(host)
    const exporting = useExportPreview(ref(host), ref('a'))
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

  it('refuses to export without its preview', async () => {
    const exporting = useExportPreview(ref(), ref('text'))
    await expect(exporting.settledHtml('text', true)).rejects.toThrow()
  })
})

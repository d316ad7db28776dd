import { afterEach, describe, expect, it, vi } from 'vitest'
import { ref } from 'vue'
import { EXPORT_ON_DEMAND_CHARS, useExportPreview } from './useExportPreview'

afterEach(() => vi.useRealTimers())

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

  it('refuses to export without its preview', async () => {
    const exporting = useExportPreview(ref(), ref('text'))
    await expect(exporting.settledHtml('text', true)).rejects.toThrow()
  })
})

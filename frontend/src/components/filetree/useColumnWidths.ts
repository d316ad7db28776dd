// The time and size columns of the tree's rows: shown when a setting asks for them, and as wide
// as their widest text among the rows, measured in the cells' font (without a canvas to measure
// with, each row sizes its own cells).
import { computed, type Ref } from 'vue'
import { formatMtime, formatSize, type TreeRow } from '@/lib/treeView'
import { useSettingsStore } from '@/stores/settings'

const CELL_PAD = 10

// `fontSource` is an element in the font family of the cells.
export function useColumnWidths(rows: Readonly<Ref<TreeRow[]>>, fontSource: Ref<HTMLElement | null>) {
  const settings = useSettingsStore()
  const showMeta = computed(() => settings.settings.fileTreeShowSize || settings.settings.fileTreeShowMtime)
  let measureCtx: CanvasRenderingContext2D | null | undefined

  function textWidth(text: string): number {
    if (measureCtx === undefined) {
      try {
        measureCtx = document.createElement('canvas').getContext('2d')
      } catch {
        measureCtx = null
      }
    }
    if (!measureCtx || !fontSource.value) return 0
    measureCtx.font = `11px ${getComputedStyle(fontSource.value).fontFamily}`
    return Math.ceil(measureCtx.measureText(text).width)
  }

  const columnWidths = computed(() => {
    if (!showMeta.value) return {}
    let time = ''
    let size = ''
    for (const { node } of rows.value) {
      if (node.kind === 'dir') continue
      const t = settings.settings.fileTreeShowMtime ? formatMtime(node.mtimeMs) : ''
      const z = settings.settings.fileTreeShowSize ? formatSize(node.size) : ''
      if (t.length > time.length) time = t
      if (z.length > size.length) size = z
    }
    // Digits are tabular, so the longest text is the widest; a little room for proportional letters.
    const px = (text: string) => {
      if (!text) return '0px'
      const width = textWidth(text)
      return width ? `${width + CELL_PAD + 2}px` : 'auto'
    }
    return { '--ft-time-w': px(time), '--ft-size-w': px(size) }
  })

  return { showMeta, columnWidths }
}

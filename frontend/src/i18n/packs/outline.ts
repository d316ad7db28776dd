// Outline panel and rail.
import type { Pack } from '../types'

const pack: Pack = {
  zh: {
    outline: {
      title: '大纲',
      resizerTip: '拖动调整宽度，拖到最右可隐藏',
      edgeTip: '拖动向左展开大纲',
      lineTip: '第 {line} 行',
      empty: '暂无标题',
    },
  },
  en: {
    outline: {
      title: 'Outline',
      resizerTip: 'Drag to resize; drag fully right to hide',
      edgeTip: 'Drag left to expand outline',
      lineTip: 'Line {line}',
      empty: 'No headings',
    },
  },
}

export default pack

// Preview panes.
import type { Pack } from '../types'

const pack: Pack = {
  zh: {
    preview: {
      backTop: '回到顶部',
    },
  },
  en: {
    preview: {
      backTop: 'Back to top',
    },
  },
}

export default pack

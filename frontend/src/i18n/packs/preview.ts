// Preview panes.
import type { Pack } from '../types'

const pack: Pack = {
  zh: {
    preview: {},
  },
  en: {
    preview: {},
  },
}

export default pack

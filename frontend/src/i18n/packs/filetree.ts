// File tree.
import type { Pack } from '../types'

const pack: Pack = {
  zh: {
    filetree: {},
  },
  en: {
    filetree: {},
  },
}

export default pack

// Search panel, in-document find and replace.
import type { Pack } from '../types'

const pack: Pack = {
  zh: {
    search: {},
  },
  en: {
    search: {},
  },
}

export default pack

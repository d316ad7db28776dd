// Outline panel and rail.
import type { Pack } from '../types'

const pack: Pack = {
  zh: {
    outline: {},
  },
  en: {
    outline: {},
  },
}

export default pack

// Tooltips (no texts of their own).
import type { Pack } from '../types'

const pack: Pack = {
  zh: {
    floattip: {},
  },
  en: {
    floattip: {},
  },
}

export default pack

// Desk mascot; values may be arrays of alternatives.
import type { Pack } from '../types'

const pack: Pack = {
  zh: {
    pet: {},
  },
  en: {
    pet: {},
  },
}

export default pack

// The application's addresses on the web, opened in the system browser.
export const PROJECT_URL = 'https://github.com/orvanta/tovrin'
export const RELEASES_URL = 'https://github.com/orvanta/tovrin/releases'
export const WEBSITE_URL = 'https://tovrin.orvanta.com'

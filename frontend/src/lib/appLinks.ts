// The application's addresses on the web, opened in the system browser.
export const PROJECT_URL = 'https://github.com/orvanta/tovrin'
// The releases page the build is configured with (the host's release addresses come from the same
// setting); the project's own page when the page is built on its own.
export const RELEASES_URL: string = import.meta.env.VITE_TOVRIN_RELEASE_PAGE || 'https://github.com/orvanta/tovrin/releases'
export const WEBSITE_URL = 'https://tovrin.orvanta.com'

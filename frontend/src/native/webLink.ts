import { openUrl, openWebWindow } from './commands'

// Opens a link clicked in a document: in a web window of the application, else in the default
// browser (mail links always end there). When neither can take it, nothing is shown.
export async function openWebLink(url: string): Promise<void> {
  try {
    await openWebWindow(url)
    return
  } catch {
    // falls back to the default browser
  }
  try {
    await openUrl(url)
  } catch {
    // nothing more to try
  }
}

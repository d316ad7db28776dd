// The journeys' waits: a WebDriver call that fails while a wait polls is tried again until the
// wait's limit, and a wait that gives up names what it waited for and the last failure.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { Session } from './webdriver.mjs'

// A session whose WebDriver gives `answers` in turn; an Error among them is a failed call.
const answering = (answers) =>
  new Session(
    {
      request: async () => {
        const answer = answers.length > 1 ? answers.shift() : answers[0]
        if (answer instanceof Error) throw answer
        return answer
      },
    },
    'session',
  )

describe('waitFor', () => {
  it('tries a failed call again and answers the state once it holds', async () => {
    const s = answering([new Error('POST /execute/sync: unknown error: the page is busy'), null, 'ready'])
    assert.equal(await s.waitFor('return state'), 'ready')
  })

  it('at its limit names the script and the last failed call', async () => {
    const s = answering([new Error('POST /execute/sync: unknown error: the page is busy')])
    await assert.rejects(s.waitFor('return state', 300), (e) => {
      assert.equal(e.message, 'timed out after 300 ms waiting for: return state\n(the last call failed: POST /execute/sync: unknown error: the page is busy)')
      return true
    })
  })
})

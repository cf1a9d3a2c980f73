import { describe, expect, it } from 'vitest'
import { envelopeBody, readCode, readEnvelope } from '../../../src/core/envelope.js'
import { toFailureResponse } from '../../../src/core/request.js'

const response = (data, statusCode = 200) => ({ data, statusCode, header: {} })

describe('readEnvelope', () => {
  it.each([
    // top level
    ['success at the top level', { error_code: 0, list: [1] }, { ok: true, code: 0, reason: '' }, { list: [1] }],
    ['failure with its reason', { error_code: 3, error_reason: '没有权限' }, { ok: false, code: 3, reason: '没有权限' }, {}],
    ['the code as text', { error_code: '0' }, { ok: true, code: 0 }, {}],
    ['the code as text with blanks and a sign', { error_code: ' -100 ' }, { ok: false, code: -100 }, {}],
    ['a whole number written with a point', { error_code: '0.0' }, { ok: true, code: 0 }, {}],
    // under data
    ['fields only under data', { error_code: 0, data: { list: [2], sid: 's1' } }, { ok: true }, { list: [2], sid: 's1' }],
    ['the top level wins over data', { error_code: 0, list: [1], data: { list: [2] } }, { ok: true }, { list: [1] }],
    ['an empty top-level field is filled from data', { error_code: 0, name: '', data: { name: '护士' } }, { ok: true }, { name: '护士' }],
    ['the code and reason under data', { data: { error_code: 5, error_reason: '无效' } }, { ok: false, code: 5, reason: '无效' }, {}],
    ['data that is a list stays a list', { error_code: 0, data: [1, 2] }, { ok: true }, { data: [1, 2] }],
    // missing fields
    ['no error_code at all', { list: [] }, { ok: false, code: -500, reason: '' }, { list: [] }],
    ['an empty record', {}, { ok: false, code: -500 }, {}],
    ['a blank code', { error_code: '  ' }, { ok: false, code: -500 }, {}],
    ['a reason that is a number', { error_code: 1, error_reason: 404 }, { ok: false, code: 1, reason: '404' }, {}],
    ['a reason that is a record', { error_code: 1, error_reason: { a: 1 } }, { ok: false, code: 1, reason: '' }, {}],
    // non-numeric codes
    ['a word for a code', { error_code: 'ok' }, { ok: false, code: -500 }, {}],
    ['a hexadecimal text', { error_code: '0x0' }, { ok: false, code: -500 }, {}],
    ['a fraction', { error_code: 0.5 }, { ok: false, code: -500 }, {}],
    ['false', { error_code: false }, { ok: false, code: -500 }, {}],
    ['a list', { error_code: [0] }, { ok: false, code: -500 }, {}],
    // non-object answers
    ['cipher text no key decoded', 'MfKE9DooPKuAfvWntY+g8tQY', { ok: false, code: -500, reason: '' }, null],
    ['a JSON list', [1, 2], { ok: false, code: -500 }, null],
    ['null', null, { ok: false, code: -500 }, null],
    ['a number', 0, { ok: false, code: -500 }, null],
  ])('%s', (_, answer, expected, fields) => {
    for (const given of [answer, response(answer)]) {
      const envelope = readEnvelope(given)
      expect(envelope).toMatchObject(expected)
      if (fields === null) expect(envelope.body).toEqual({})
      else expect(envelope.body).toMatchObject(fields)
      if (fields === null) expect(envelope.answer).toEqual({})
      else expect(envelope.answer).toBe(answer)
    }
  })

  it('reads the failure response of a broken transport', () => {
    expect(readEnvelope(toFailureResponse({ errMsg: 'request:fail timeout' }))).toMatchObject({ ok: false, code: -500, reason: 'request:fail timeout' })
  })

  it('reads an HTTP 500 answer by its envelope like any other', () => {
    expect(readEnvelope(response({ error_code: -3, error_reason: '稍后再试' }, 500))).toMatchObject({ ok: false, code: -3, reason: '稍后再试' })
  })

  it.each([
    ['an answer without a code', { list: [] }, { ok: true, code: 0 }],
    ['an empty record', {}, { ok: true, code: 0 }],
    ['a code that is there still counts', { error_code: 2 }, { ok: false, code: 2 }],
    ['an unreadable code is no missing code', { error_code: 'x' }, { ok: false, code: -500 }],
    ['an answer that is no record', 'text', { ok: false, code: -500 }],
  ])('with missingCode 0: %s', (_, answer, expected) => {
    expect(readEnvelope(response(answer), { missingCode: 0 })).toMatchObject(expected)
  })
})

describe('envelope pieces', () => {
  it.each([
    [0, 0],
    ['-99', -99],
    [undefined, undefined],
    ['', undefined],
    [1.5, NaN],
    ['1e2', NaN],
  ])('readCode(%j) → %j', (value, code) => expect(readCode(value)).toBe(code))

  it('leaves the answer it reads unchanged', () => {
    const answer = { error_code: 0, data: { list: [1] } }
    expect(envelopeBody(answer)).toMatchObject({ list: [1] })
    expect(Object.keys(answer)).toEqual(['error_code', 'data'])
    expect(envelopeBody('no record')).toEqual({})
  })
})

'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { viewText, evaluateArguments } = require('../src/evaluation_content');

test('the evaluation view shows the output, the error text, or why there is none', () => {
  const runtimeError = 'RUNTIME ERROR: boom\n\tmain.jsonnet:1:1-13\t\n';
  const cases = [
    ['JSON output', { output: '{\n   "a": 1\n}\n' }, undefined, '{\n   "a": 1\n}\n'],
    ['output without a final newline', { output: '[]' }, undefined, '[]\n'],
    ['a runtime error', { output: runtimeError }, undefined, runtimeError],
    ['a refused request', undefined, new Error('document not open'), 'evaluation failed: document not open\n'],
    ['a response error record', undefined, { code: -32603, message: 'worker failed' }, 'evaluation failed: worker failed\n'],
    ['an answer without output', {}, undefined, 'evaluation failed: the server answered no output\n'],
    ['a null answer', null, undefined, 'evaluation failed: the server answered no output\n'],
    ['an output of the wrong type', { output: 3 }, undefined, 'evaluation failed: the server answered no output\n'],
  ];
  for (const [what, answer, failure, expected] of cases) {
    assert.strictEqual(viewText(answer, failure), expected, what);
  }
});

test('the server command takes one string holding the document address as JSON', () => {
  const uri = 'file:///work/ex%20amples/main.jsonnet';
  const args = evaluateArguments(uri);
  assert.strictEqual(args.length, 1);
  assert.strictEqual(typeof args[0], 'string');
  assert.deepStrictEqual(JSON.parse(args[0]), { textDocument: { uri } });
});

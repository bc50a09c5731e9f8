% The bad calls of every function, in one table per kernel, sent in one
% Octave session: each must raise its error kernel:mnemonic while Octave keeps
% running, and the valid call must still give its result afterwards. Legal
% degenerate calls must run and return outputs of the designed size.
1;

function expect_named(kernel, mnemonic, args, nout, what)
  % The call must raise kernel:mnemonic.
  try
    call_asking(str2func(kernel), args, nout);
  catch err
    if (! strcmp(err.identifier, [kernel ':' mnemonic]))
      error('test:wrongError', '%s %s: expected %s:%s, got "%s" (%s)', kernel, what, kernel, ...
            mnemonic, err.identifier, err.message);
    end
    return;
  end
  error('test:noError', '%s %s: the call returned', kernel, what);
end

descriptions = call_tables();
for d = 1:numel(descriptions)
  k = descriptions{d};
  before = call_asking(str2func(k.name), k.base, k.nout);
  cases = k.bad;
  for j = 1:rows(cases)
    expect_named(k.name, cases{j, 1}, cases{j, 2}, cases{j, 3}, cases{j, 4});
  end
  % Octave is still running, and the kernel still gives the same bits.
  after = call_asking(str2func(k.name), k.base, k.nout);
  for j = 1:k.nout
    assert_bits(after{j}, before{j}, sprintf('%s output %d after the bad calls', k.name, j));
  end
  for j = 1:rows(k.legal)
    [args, nout, dims, what] = k.legal{j, :};
    outs = call_asking(str2func(k.name), args, nout);
    if (nout > 0 && ! isequal(size(outs{1}), dims))
      error('test:shape', '%s %s: output 1 is %s, expected %s', k.name, what, mat2str(size(outs{1})), ...
            mat2str(dims));
    end
  end
  printf('test_badcalls: %s: %d bad calls raised their errors, %d legal calls ran\n', k.name, ...
         rows(cases), rows(k.legal));
end
% exactsum, whose calls have no table here, refuses what every kernel refuses.
for a = {{ones(2, 2, 2), []}, {[], zeros(73, 1, 2)}}
  expect_named('exactsum', 'badShape', a{1}, 1, 'an input of 3 dimensions');
end
printf('test_badcalls: all passed\n');

function expect_error(id, fn, what)
  % Runs fn, which must raise an error with identifier id.
  try
    fn();
  catch err
    if (! strcmp(err.identifier, id))
      error('test:wrongError', '%s: expected %s, got %s (%s)', what, id, err.identifier, err.message);
    end
    return;
  end
  error('test:noError', '%s: expected %s, but the call returned', what, id);
end
